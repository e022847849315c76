// The test application, and copies of the fake camera libraries placed where a test needs them.
#include "fixture.h"

#include "platform/dynload.h"

#include <QFile>

// Starts one QApplication for the whole test process, and makes the paths, padded copies and
// settings file that tests need. FakeControls looks its three functions up through the module
// handle stored in the grabber struct, so `fg` must already hold one when it is built.
QApplication& app() {
    static int argc = 1;
    static char name[] = "zentavo_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

QString fakePath(const char* name) {
    return QString(FAKE_DIR) + "/zentavo_fake_" + name + ".so";
}

QString copyFake(const char* name, const QString& dir, int pad) {
    const QString to = dir + "/zentavo_fake_" + name + ".so";
    QFile::copy(fakePath(name), to);
    QFile f(to);
    // Only the length changes, by `pad` zero bytes at the end. QFile::copy does not overwrite, so
    // repeating a name in `dir` lengthens the existing file.
    if (f.open(QIODevice::Append))
        f.write(QByteArray(pad, '\0'));
    return to;
}

FakeControls::FakeControls(FgStruct* fg) {
    auto* m = static_cast<platform::dynload::ModuleHandle>(fg->slot[usb2grabber::kModuleSlot]);
    set_ = platform::dynload::get_function<decltype(set_)>(m, "fake_set");
    calls_ = platform::dynload::get_function<decltype(calls_)>(m, "fake_calls");
    buffer_ = platform::dynload::get_function<decltype(buffer_)>(m, "fake_buffer");
}

void useGermanTexts(const QString& folder) {
    QFile f(folder + "/Zentavo.ini");
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write("\n[Zentavosektion]\nzTavoLanguage=de;\n");
}
