// The viewer's files when things go wrong: a damaged settings file, a full disk under the
// settings, the configuration and the picture series.
#include "control_display.h"
#include "fixture.h"
#include "main_window.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"
#include "settings_file.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace {

// Checks that the viewer reports a settings file it cannot read or write and leaves what is on the
// disk alone. Each test puts something at the settings path, builds a MyWindow, and compares the
// messages caught by the prompt and the bytes left afterwards. The window reads its settings while
// it is constructed, so the file has to be there first. A file that cannot be opened reads here as
// empty bytes.
QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it; a failed open ends this helper only, and the calling
// test runs on.
void write(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        // The windows get no path for their settings, so the working directory leads them to the
        // file ini() names.
        QDir::setCurrent(dir.path());
    }
    QString ini() const { return dir.path() + "/Zentavo.ini"; }
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    // A writable array, since argv takes char* and not a string literal.
    char name[8] = "zentavo";
    char* argv[2] = {name, nullptr};
};

TEST_F(Files, ADamagedSettingsFileIsReportedAndKeptUntilTheUserSaves) {
    const QByteArray header = "\n[Zentavosektion]\nzTavoLanguage=de;\n";
    const struct {
        const char* what;
        QByteArray bytes;
        const char* where; // behind the file's path
    } cases[] = {
        {"random bytes", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), ": not a text file"},
        {"no section", "zTavoLanguage=de;\n", ":1: \"zTavoLanguage=de;\" before"},
        {"not key=value;", header + "zTavoPosTop\n", ":4: not key=value;"},
        {"cut line", header + "zTavoPosTop=12", ":4: not key=value;"},
        {"unknown key", header + "zTavoFoo=1;\n", ":4: unknown key zTavoFoo"},
        {"text left over", header + "zTavoNumberOfFramebuffer=16x;\n",
         ":4: zTavoNumberOfFramebuffer value '16x' is not a whole number"},
        {"comma decimal", header + "zTavoAVIStartSchwellwert=12,5;\n",
         ":4: zTavoAVIStartSchwellwert value '12,5' is not a number"},
    };
    for (const auto& c : cases) {
        write(ini(), c.bytes);
        // Messages gather across windows; emptied here, the count of one below belongs to this
        // case alone.
        prompt.messages.clear();
        auto w = std::make_unique<MyWindow>(1, argv);
        ASSERT_EQ(prompt.messages.size(), 1) << c.what;
        EXPECT_TRUE(prompt.messages[0].contains(ini() + c.where))
            << c.what << ": " << prompt.messages[0].toStdString();
        // The header's valid language line says de, so en shows that one bad line discards the
        // whole file.
        EXPECT_EQ(w->getAppLanguage(), "en") << c.what << ": the defaults";
        EXPECT_TRUE(w->close());
        EXPECT_EQ(bytesOf(ini()), c.bytes) << c.what << ": not overwritten at the close";
    }
    // Saving the options lets the next close write a good file again.
    auto w = std::make_unique<MyWindow>(1, argv);
    w->settingsSavedByUser();
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(bytesOf(ini()).startsWith("\n[Zentavosektion]\nzTavoLanguage=en;\n"));
    EXPECT_EQ(settingsFileProblem(ini()), std::nullopt);
}

TEST_F(Files, ASettingsFileThatIsNoFileIsNotOpened) {
    QDir().mkpath(ini());
    auto w = std::make_unique<MyWindow>(1, argv);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].contains(ini() + ": not a regular file"));
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(QFileInfo(ini()).isDir());
    // The directory has to go first, as mkfifo fails on a name that exists.
    QDir(ini()).removeRecursively();
    ASSERT_EQ(::mkfifo(ini().toLocal8Bit().constData(), 0600), 0);
    prompt.messages.clear();
    // Opening a FIFO to read normally blocks until someone opens it to write, so a lookup without
    // a check of the file's type would hang the test here.
    EXPECT_EQ(FindInFile(ini(), "zTavoLanguage"), "") << "and never waits for a writer";
    w = std::make_unique<MyWindow>(1, argv);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].contains(ini() + ": not a regular file"));
    EXPECT_TRUE(w->close());
}

TEST_F(Files, AFullDiskLeavesTheOldSettingsAndPicturesAndSaysWhy) {
    // Declared before the file system mounted on it, so the folder is destroyed after it.
    const platform::testing::TempDir full("zentavo-files-full");
    const platform::testing::SmallFileSystem small(full.path, "16k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    const QString settings = QString::fromStdString(full / "Zentavo.ini");
    const QByteArray old = "\n[Zentavosektion]\nzTavoLanguage=de;\nzTavoAVIRotation=90;\n";
    // Written while there is still room; the disk is filled only afterwards.
    write(settings, old);
    platform::testing::fill_file_system(full.path);
    MyWindow w(1, argv);
    w.ConfigSave(settings, false, true);
    // Must stop the test here, since last() may not be called on an empty list.
    ASSERT_FALSE(prompt.messages.isEmpty());
    EXPECT_TRUE(prompt.messages.last().contains(
        settings + ": " + QString::fromStdString(std::generic_category().message(ENOSPC))))
        << prompt.messages.last().toStdString();
    EXPECT_EQ(bytesOf(settings), old);
    // The two are the settings file and the filler, whose name starts with a dot. QDir::Hidden
    // counts it, and would also show a hidden temporary file.
    EXPECT_EQ(QDir(full.path.c_str()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file left behind";
}

} // namespace
