// The viewer's folders by kind and mode, the camera-library folder, AVI threshold region and file
// names, and the first configured board.
#include "viewer_state.h"

#include "settings_file.h"

#include "usb2/board.h"

#include "platform/dynload.h"
#include "platform/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Holds the rules by which paths and names become usable values, and the reader that finds a key
// in a settings file. Folders are checked when they are set and kept with a closing separator, so
// that a file name can be appended directly. The camera-library folder is stricter: it is checked
// again at each lookup and falls back to the installation's folder, not to the start folder. An
// empty string stands for "not set" throughout, and the fallbacks depend on it.
QString withSlash(QString p) {
    if (!p.isEmpty() && !p.endsWith('/') && !p.endsWith('\\'))
        p += '/';
    return p;
}

} // namespace

// Returns the text between '=' and ';' on the first line that contains the key: "zTavoPosTop=120;"
// gives "120". The key is matched as a substring, so it must not occur within an earlier line that
// is searched.
QString FindInFile(const QString& file, const QString& key) {
    // A folder or a FIFO is no settings file (and opening a FIFO would wait for a writer).
    if (file.isEmpty() || !isRegularFile(file))
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // These three are looked for from the top of the file, other keys only from the section's
    // heading on.
    const bool head = key == "Hersteller" || key == "Typ" || key == "Version";
    bool inSection = head;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Above 0, not at 0: something, such as the opening bracket, must precede the name.
        if (!inSection && line.indexOf("Zentavosektion") > 0)
            inSection = true;
        if (!inSection)
            continue;
        const int at = line.indexOf(key);
        if (at < 0)
            continue;
        QString v = line.mid(at);
        const int semi = v.indexOf(';');
        if (semi >= 0)
            v.truncate(semi);
        const int eq = v.indexOf('=');
        return eq >= 0 ? v.mid(eq + 1) : v;
    }
    return {};
}

// Keeps the last separator: "a\b\c.mcf" gives "a/b/".
QString folderOf(const QString& path) {
    QString p = path;
    p.replace('\\', '/');
    const int slash = p.lastIndexOf('/');
    return slash < 0 ? QString() : p.left(slash + 1);
}

QString withMcfExtension(const QString& name) {
    if (name.right(4).toLower() == ".mcf")
        return name.left(name.size() - 4) + ".mcf";
    return name + ".mcf";
}

// Only the configured folders begin at the start folder; the last-used ones stay empty, so
// dialogFolder passes over them until one is set.
ViewerState::ViewerState(QString startFolder) : start_(std::move(startFolder)) {
    for (auto& f : configured_folders_)
        f = start_;
}

QString ViewerState::installationLibraryFolder() {
    const auto folders = platform::dynload::plugin_folders();
    return folders.empty() ? QString() : QString::fromStdString(folders.front() + "/usb2/");
}

void ViewerState::setCameraLibraryFolder(const QString& path) {
    if (path.isEmpty()) {
        dll_.clear();
        return;
    }
    // A folder that does not exist is not replaced by the start folder: code is never loaded
    // from there.
    const QString p = withSlash(path);
    dll_ = QFileInfo(p).isDir() ? p : QString();
}

// The machine store is read only while no folder is held, and its value is then kept for later
// calls. The backslash added there is turned into '/' by folderOf, so "/opt/cam" comes back as
// "/opt/cam/".
QString ViewerState::cameraLibraryFolder() {
    if (dll_.isEmpty()) {
        const platform::SettingsStore store = platform::SettingsStore::system(kUsb2MachineStore);
        const auto v = store.get_text("VZCamera/Info", "dll_path");
        if (v && !v->empty())
            dll_ = QString::fromStdString(*v) + "\\";
    }
    dll_ = withSlash(dll_);
    const QString folder = folderOf(dll_);
    // Code is loaded only from an absolute folder that exists, never from the working folder.
    if (!folder.isEmpty() && QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir())
        return folder;
    return installationLibraryFolder();
}

// Mode 1 addresses the last-used folders, any other value the configured ones. An empty path
// clears the entry, while a folder that does not exist is replaced by the start folder.
void ViewerState::setFolder(Folder kind, const QString& path, int mode) {
    QString v;
    if (!path.isEmpty()) {
        const QString p = withSlash(path);
        v = QFileInfo(p).isDir() ? p : start_;
    }
    (mode == 1 ? last_folders_ : configured_folders_)[kind] = v;
}

QString ViewerState::folder(Folder kind, int mode) const {
    return withSlash((mode == 1 ? last_folders_ : configured_folders_)[kind]);
}

QString ViewerState::dialogFolder(Folder kind) const {
    if (!folder(kind, 1).isEmpty())
        return folder(kind, 1);
    if (!folder(kind, 0).isEmpty())
        return folder(kind, 0);
    return start_;
}

// A size outside 0 to 128 becomes 0 and is not clamped: width 200 gives 0, not 128. Negative
// corners move to 0.
void ViewerState::setAviThresholdRegion(int left, int top, int width, int height) {
    region_ = QRect(std::max(left, 0), std::max(top, 0), width >= 0 && width <= 128 ? width : 0,
                    height >= 0 && height <= 128 ? height : 0);
}

void ViewerState::setLibraryFileName(const QString& name) {
    const int at = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    library_ = name.mid(at + 1);
}

// 0 is returned both for the first board and when none is configured.
int ViewerState::firstConfigured() const {
    for (int i = 0; i < 10; ++i)
        if (configured[size_t(i)])
            return i;
    return 0;
}

// The name is the text before the first '#', at most 20 characters, then the date for #D# and the
// time for #Z#, in this order wherever they stand in the pattern. "Film#Z#" at 14:07:09 gives
// "Film_14_07_09.avi".
QString aviFileNameFor(const QString& pattern, const QString& folder, const QDateTime& when) {
    const QString p = pattern.trimmed();
    QString name = p.left(p.indexOf('#') < 0 ? p.size() : p.indexOf('#')).left(20);
    auto two = [](int v) { return QString("%1").arg(v, 2, 10, QChar('0')); };
    if (p.contains("#D#"))
        name += "_" + two(when.date().day()) + "_" + two(when.date().month()) + "_" +
                QString::number(when.date().year());
    if (p.contains("#Z#"))
        name += "_" + two(when.time().hour()) + "_" + two(when.time().minute()) + "_" +
                two(when.time().second());
    if (name.isEmpty())
        return {};
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith('/') && !f.endsWith('\\'))
        f += '/';
    return f + name + ".avi";
}
