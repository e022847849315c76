// The main window's values and their settings file.
#include "control_display.h"
#include "fixture.h"
#include "main_window.h"
#include "viewer_state.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Checks the values the viewer keeps and how they pass through a settings file. The first tests
// use ViewerState and its helper functions alone. The SettingsFile tests add a real window: a file
// made by ConfigSave or by this helper is read by ConfigLoad, then the state, display, toolbars or
// prompt messages are compared. The helper replaces the file's content, and its assertion leaves
// only the helper itself, so a failed open marks the test as failed while the caller runs on.
void write(const QString& file, const QString& text) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

} // namespace

TEST(ViewerState, FoldersFollowTheirRules) {
    QTemporaryDir dir;
    ViewerState s(dir.path());
    // Backslashes become slashes and the last slash is kept, so a file name can be appended
    // directly. A bare file name has no folder and gives an empty text.
    EXPECT_EQ(folderOf("C:\\data\\cam.mcf"), "C:/data/");
    EXPECT_EQ(folderOf("cam.mcf"), "");
    EXPECT_EQ(folderOf(""), "");
    // A folder that does not exist is replaced by the working folder given to the constructor,
    // while an empty one stays empty.
    s.setFolder(ViewerState::Mcf, dir.path() + "/missing", 0);
    EXPECT_EQ(s.folder(ViewerState::Mcf, 0), dir.path() + "/");
    s.setFolder(ViewerState::Mcf, "", 0);
    EXPECT_EQ(s.folder(ViewerState::Mcf, 0), "");
    s.setFolder(ViewerState::Mcf, dir.path(), 1);
    EXPECT_EQ(s.folder(ViewerState::Mcf, 1), dir.path() + "/");
    EXPECT_EQ(s.dialogFolder(ViewerState::Mcf), dir.path() + "/");
    // The camera-library folder never falls back to the working folder.
    s.setCameraLibraryFolder(dir.path() + "/missing");
    EXPECT_EQ(s.cameraLibraryFolder(), ViewerState::installationLibraryFolder());
    s.setCameraLibraryFolder(dir.path());
    EXPECT_EQ(s.cameraLibraryFolder(), dir.path() + "/");
    EXPECT_EQ(withMcfExtension("cam"), "cam.mcf");
    // The extension is recognised in any case and rewritten in small letters; a different one is
    // kept and .mcf added behind it.
    EXPECT_EQ(withMcfExtension("CAM.MCF"), "CAM.mcf");
    EXPECT_EQ(withMcfExtension("a.txt"), "a.txt.mcf");
}

TEST(ViewerState, ValuesAreClampedAsStored) {
    ViewerState s;
    const struct {
        double in, out;
    } thresholds[] = {{512, 512}, {512.5, -1}, {-0.5, -1}, {0, 0}, {12.34, 12.34}};
    // 0 and 512 are both still allowed. Anything outside becomes -1 instead of the nearest limit,
    // so 512.5 does not turn into 512.
    for (const auto& t : thresholds) {
        s.setAviStartThreshold(t.in);
        EXPECT_EQ(s.aviStartThreshold(), t.out) << t.in;
    }
    s.setStampSetting(4);
    EXPECT_EQ(s.stampSetting(), 0);
    s.setStampSetting(3);
    EXPECT_EQ(s.stampSetting(), 3);
    // Each part is judged by itself, and one out of range becomes 0: left -5 and width 129 are
    // replaced, while 3 and 128 stay.
    s.setAviThresholdRegion(-5, 3, 129, 128);
    EXPECT_EQ(s.aviThresholdRegion(), QRect(0, 3, 0, 128));
    // Both kinds of slash count as separators, even mixed in one path.
    s.setLibraryFileName("C:\\libs/sub\\cam.dll");
    EXPECT_EQ(s.libraryFileName(), "cam.dll");
    // One-digit day, month and time show that the parts are padded to two digits.
    const QDateTime when(QDate(2004, 3, 5), QTime(9, 7, 3));
    // Each mark brings its own leading underscore, so film#D#Z# gives film_05_03_2004_09_07_03. A
    // slash is added to the folder only when missing, blanks around the pattern are dropped, and a
    // blank pattern gives no name.
    EXPECT_EQ(aviFileNameFor("film#D#Z#", "/out", when), "/out/film_05_03_2004_09_07_03.avi");
    EXPECT_EQ(aviFileNameFor("  #Z# ", "/out/", when), "/out/_09_07_03.avi");
    EXPECT_EQ(aviFileNameFor(" ", "/out", when), "");
}

TEST(FindInFile, ReadsTheFirstLineAfterTheSectionHeader) {
    QTemporaryDir dir;
    const QString f = dir.path() + "/x.mcf";
    write(f, "Hersteller='Velzora';\nTyp='K';\nzTavoAVIPfad=/before/;\n\n[Zentavosektion]\n"
             "zTavoAVIPfad=/a;b;\nzTavoAVIDateiFormat=x=y;\nzTavoAVIPfad=/second/;\nzTavotLane\n");
    // /before/ stands above the section header and is passed over, the first match after the
    // header wins over /second/, and the value ends at the first semicolon.
    EXPECT_EQ(FindInFile(f, "zTavoAVIPfad"), "/a");
    // Only the first equals sign separates key and value.
    EXPECT_EQ(FindInFile(f, "zTavoAVIDateiFormat"), "x=y");
    // This key stands above the section header and is still found, unlike the first zTavoAVIPfad.
    EXPECT_EQ(FindInFile(f, "Hersteller"), "'Velzora'");
    EXPECT_EQ(FindInFile(f, "zTavotLane"), "zTavotLane"); // no "=": the whole rest
    EXPECT_EQ(FindInFile(f, "zTavoMissing"), "");
    EXPECT_EQ(FindInFile(dir.path() + "/none.mcf", "Typ"), "");
    EXPECT_EQ(FindInFile("", "Typ"), "");
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        QDir::setCurrent(dir.path());
        useGermanTexts(dir.path());
    }
    QTemporaryDir dir;
    ScriptedPrompt prompt;
};

TEST_F(SettingsFile, EveryKeyRoundTrips) {
    char name[] = "zentavo";
    char* argv[] = {name, nullptr};
    const QString file = dir.path() + "/Zentavo.ini";
    // The folder must exist before it is set, or the state would put the working folder in its
    // place.
    QDir().mkpath(dir.path() + "/avi");
    {
        // This window is gone before the second one loads, so the values compared below have to
        // come from the file.
        MyWindow w(1, argv);
        ViewerState& s = w.state();
        s.setFolder(ViewerState::Avi, dir.path() + "/avi", 0);
        s.setAviRotation(270);
        s.setAviFileNamePattern("film#D#");
        s.setAviThresholdRegion(3, 4, 20, 30);
        s.setAviStartThreshold(12.5);
        s.setStampSetting(3);
        s.framebuffers = 17;
        s.setCameraLibraryFolder(dir.path());
        w.ConfigSave(file, false, true);
    }
    // Every key is written, each once.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    ASSERT_TRUE(text.startsWith("\n[Zentavosektion]\n"));
    // The newline before and the equals sign after make this a whole-key match, so a key that is
    // the start or end of another is not counted twice.
    for (const SettingKey& k : kSettingKeys)
        EXPECT_EQ(text.count(QString("\n") + k.key + "="), 1) << k.key;
    MyWindow w(1, argv);
    w.ConfigLoad(file, false, true);
    ViewerState& s = w.state();
    EXPECT_EQ(s.folder(ViewerState::Avi, 0), dir.path() + "/avi/");
    // This folder was not set above and comes back as the working folder.
    EXPECT_EQ(s.folder(ViewerState::Mcf, 0), dir.path() + "/");
    EXPECT_EQ(s.aviRotation(), 270);
    EXPECT_EQ(s.aviFileNamePattern(), "film#D#");
    EXPECT_EQ(s.aviThresholdRegion(), QRect(3, 4, 20, 30));
    EXPECT_EQ(s.aviStartThreshold(), 12.5);
    EXPECT_EQ(s.stampSetting(), 3);
    EXPECT_EQ(s.framebuffers, 17);
    EXPECT_EQ(w.controlDisplay()->numberOfFramebuffers(), 17);
    EXPECT_EQ(s.storedCameraLibraryFolder(), dir.path() + "/");
    EXPECT_FALSE(s.centre);
}

TEST_F(SettingsFile, MissingAndOutOfRangeValuesTakeTheirDefaults) {
    char name[] = "zentavo";
    char* argv[] = {name, nullptr};
    const QString file = dir.path() + "/Zentavo.ini";
    write(file, "\n[Zentavosektion]\nzTavoAVIStartSchwellwert=512.5;\nzTavoDrawPixWithDateTime=4;\n"
                "zTavoAVISchwellwertROIWidth=129;\nzTavoAVISchwellwertROILeft=-5;\n"
                "zTavoToolBarGrabControlDock= Left ;\nzTavoToolBarHardwareControlDock=left;\n");
    MyWindow w(1, argv);
    w.ConfigLoad(file, false, true);
    ViewerState& s = w.state();
    // The file does not name this value, so 2 is its default.
    EXPECT_EQ(s.framebuffers, 2);
    EXPECT_EQ(s.aviStartThreshold(), -1.0);
    EXPECT_EQ(s.stampSetting(), 0);
    EXPECT_EQ(s.aviThresholdRegion(), QRect(0, 0, 0, 0));
    // The default is a single blank, which aviFileNameFor turns into no file name.
    EXPECT_EQ(s.aviFileNamePattern(), " ");
    EXPECT_EQ(s.aviRotation(), 0);
    // Blanks around the word are ignored but its case counts: " Left " docks left, while "left" is
    // not recognised and leaves the other toolbar at the top.
    EXPECT_EQ(w.toolBarArea(w.findChild<QToolBar*>("Grabberkontrolle")), Qt::LeftToolBarArea);
    EXPECT_EQ(w.toolBarArea(w.findChild<QToolBar*>("Hardwarekontrolle")), Qt::TopToolBarArea);
}

// Files that name no camera, whole or cut off, are refused with the file's name and left as they
// were.
TEST_F(SettingsFile, AConfigurationWithoutCameraIsRefused) {
    char name[] = "zentavo";
    char* argv[] = {name, nullptr};
    const char* texts[] = {
        "[Kamera]\n\n[Zentavosektion]\nzTavotLane=1;\n",
        "[Kamera]\nHersteller='Velzora';\nTy",
        "[Kamera]\nHersteller='Velzora';\nTyp='Norrel-B3Q-g12-Y';\nVer",
        "q8#k %%=\n;;x\xe4",
    };
    // The third text gives both maker and type but breaks off in the next key, and it is refused
    // with the same message as the others.
    for (const char* text : texts) {
        const QString file = dir.path() + "/cam.mcf";
        write(file, QString::fromLatin1(text));
        prompt.messages.clear();
        MyWindow w(1, argv);
        w.ConfigLoad(file, false, false);
        ASSERT_FALSE(prompt.messages.isEmpty()) << text;
        EXPECT_EQ(prompt.messages.last(),
                  "In der Konfigurationsdatei fehlt der Kamerahersteller und der Kameratyp!\n" +
                      file)
            << text;
        EXPECT_EQ(w.fgStruct(), nullptr) << text;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The bytes are compared after the same Latin-1 to UTF-8 conversion that write made, since
        // \xe4 takes two bytes in the file.
        EXPECT_EQ(f.readAll(), QString::fromLatin1(text).toUtf8()) << text;
    }
}
