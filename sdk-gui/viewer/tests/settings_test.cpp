// The viewer's preferences: the file's folder, defaults, every field kept, odd values, the Qt
// settings form, damaged and unreadable files, and the user's save over a damaged file.
#include "viewer_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using vzviewer::ViewerSettings;

namespace {

// The default constructor picks the path. Only its end is compared, since the part before it
// depends on the user who runs the test.
TEST(ViewerSettings, LivesInTheUserSettingsFolder) {
    const ViewerSettings s;
    EXPECT_TRUE(s.filePath.endsWith("/vz/VZViewer.ini")) << s.filePath.toStdString();
}

// The constructor and read() set different starting values: Height_Viewer is 400 until read()
// finds no file and puts in 700.
TEST(ViewerSettings, NoFileGivesTheDefaults) {
    QTemporaryDir dir;
    ViewerSettings s(dir.filePath("VZViewer.ini"));
    EXPECT_EQ(s.Height_Viewer, 400); // before the first read
    s.read();
    EXPECT_FALSE(s.Enable_Saving);
    EXPECT_FALSE(s.Enable_Corrupted_Frames);
    // The default folder depends on the machine, so it only has to be there.
    EXPECT_FALSE(s.Image_Directory.isEmpty());
    EXPECT_EQ(s.File_Type, 1);
    EXPECT_TRUE(s.Zoom_WheelDown);
    EXPECT_TRUE(s.Show_AllImages);
    EXPECT_EQ(s.FPS, 25);
    EXPECT_EQ(s.Step_Slider, 1000);
    EXPECT_EQ(s.Pos_Features, QPoint(0, 0));
    EXPECT_EQ(s.Level_Features, 1);
    EXPECT_TRUE(s.Show_LostFrames);
    EXPECT_TRUE(s.Show_ImageTimeout);
    EXPECT_EQ(s.Height_Viewer, 700);
    EXPECT_EQ(s.Height_StatusText, 100);
}

// Each field gets a value other than its default, so one that write() or read() leaves out shows
// up as the default in the second object.
TEST(ViewerSettings, WriteThenReadKeepsEveryField) {
    QTemporaryDir dir;
    // The folder "sub" does not exist yet; write() has to make it.
    ViewerSettings a(dir.filePath("sub/VZViewer.ini"));
    a.read();
    a.Enable_Saving = true;
    a.Enable_Corrupted_Frames = true;
    a.Image_Directory = "/tmp/images";
    a.File_Type = 3;
    a.Zoom_WheelDown = false;
    a.Show_AllImages = false;
    a.FPS = 60;
    a.Step_Slider = 10;
    // A negative coordinate, as on a screen left of or above the main one, must keep its sign.
    a.Pos_Features = QPoint(120, -40);
    a.Level_Features = 3;
    a.Show_LostFrames = false;
    a.Show_ImageTimeout = false;
    a.Height_Viewer = 500;
    a.Height_StatusText = 90;
    a.write();

    // A second object on the same path can know the values only from the file.
    ViewerSettings b(a.filePath);
    b.read();
    EXPECT_TRUE(b.Enable_Saving && b.Enable_Corrupted_Frames);
    EXPECT_EQ(b.Image_Directory, "/tmp/images");
    EXPECT_EQ(b.File_Type, 3);
    EXPECT_FALSE(b.Zoom_WheelDown || b.Show_AllImages || b.Show_LostFrames || b.Show_ImageTimeout);
    EXPECT_EQ(b.FPS, 60);
    EXPECT_EQ(b.Step_Slider, 10);
    EXPECT_EQ(b.Pos_Features, QPoint(120, -40));
    EXPECT_EQ(b.Level_Features, 3);
    EXPECT_EQ(b.Height_Viewer, 500);
    EXPECT_EQ(b.Height_StatusText, 90);
}

// Values of the wrong size or kind under a known key. Each row stores one key and gives both
// expected fields, so the one not stored must keep its default.
TEST(ViewerSettings, OddStoredValues) {
    struct Case {
        const char* key;
        QVariant stored;
        int fps;
        QPoint pos;
    };
    // FPS keeps the low 16 bits: 65536 + 30 reads as 30, and 70000 as 70000 - 65536 = 4464. A text
    // or a number in place of a point gives (0, 0).
    const Case cases[] = {
        {"FPS", 65536 + 30, 30, {0, 0}},
        {"FPS", 70000, 70000 % 65536, {0, 0}},
        {"Pos_Features", QString("not a point"), 25, {0, 0}},
        {"Pos_Features", 17, 25, {0, 0}},
        {"Pos_Features", QPoint(3, 4), 25, {3, 4}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("VZViewer.ini");
        {
            // The Qt object writes the file at the latest when it is destroyed, so its block must
            // close before the viewer's settings read the path.
            QSettings raw(path, QSettings::IniFormat);
            raw.setValue(c.key, c.stored);
        }
        ViewerSettings s(path);
        s.read();
        EXPECT_EQ(s.FPS, c.fps) << c.key;
        EXPECT_EQ(s.Pos_Features, c.pos) << c.key;
    }
}

// Files the Qt settings wrote: escaped texts outside ASCII, quoted texts with commas, points.
TEST(ViewerSettings, FilesOfTheQtSettingsReadAsTheyWereWritten) {
    // One folder for each way of writing a text: a letter outside ASCII, a comma, a leading '@'
    // that Qt also uses to mark typed values, and a plain path as comparison.
    const QString folders[] = {"/home/j\u00fcrgen/Bilder", "/data/a, b", "@images", "/plain"};
    for (const QString& folder : folders) {
        QTemporaryDir dir;
        const QString path = dir.filePath("VZViewer.ini");
        {
            QSettings raw(path, QSettings::IniFormat);
            raw.setValue("Image_Directory", folder);
            raw.setValue("Pos_Features", QPoint(5, -6));
            raw.setValue("Show_AllImages", false);
        }
        ViewerSettings s(path);
        s.read();
        EXPECT_TRUE(s.problem().isEmpty()) << s.problem().toStdString();
        EXPECT_EQ(s.Image_Directory, folder);
        EXPECT_EQ(s.Pos_Features, QPoint(5, -6));
        EXPECT_FALSE(s.Show_AllImages);
        // An empty text from write() means it was saved. Reading once more checks the viewer's own
        // writer on the same difficult texts.
        ASSERT_EQ(s.write(), QString());
        ViewerSettings again(path);
        again.read();
        EXPECT_EQ(again.Image_Directory, folder);
    }
}

// The whole file as bytes. A file that cannot be opened gives no value, which differs from the ""
// of an empty file, so a deleted file cannot pass for an empty one.
std::optional<std::string> bytesOf(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void store(const QString& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the caller goes on. Old content is replaced.
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// A damaged file is named with its line, the program goes on with what is sound and the defaults
// for the rest, and the quit that follows leaves the file as it was.
TEST(ViewerSettings, DamagedFilesAreNamedAndKeptUntilTheUserSaves) {
    // The last three fields are what read() must give in spite of the damage.
    struct Case {
        const char* name;
        std::string bytes;
        std::string message; // besides the file's path
        int fps;
        bool saving;
        QPoint pos;
    };
    const std::string head = "[General]\nEnable_Saving=true\nFPS=60\n";
    // The garbage case gives its length, 7, because a plain literal would end at the zero byte
    // within it. The sound point after it must still be read as (3, 4): a bad line does not end
    // the reading.
    const Case cases[] = {
        {"cut line", head + "Height_Vi", "line 4: expected [group] or key=value", 60, true, {}},
        {"cut value",
         head + "Pos_Features=@Point(120 -4",
         "line 4: Pos_Features \"@Point(120 -4\" is not a point",
         60,
         true,
         {}},
        {"cut header", "[Gener", "line 1: group line without ']'", 25, false, {}},
        {"garbage bytes",
         head + std::string("\x01\x02\xff\xfe\0\x7f\n", 7) + "Pos_Features=@Point(3 4)\n",
         "line 4: expected [group] or key=value",
         60,
         true,
         {3, 4}},
        {"wrong-kind number",
         "[General]\nEnable_Saving=true\nFPS=12,5\n",
         "line 3: FPS \"12,5\" is not a whole number",
         25,
         true,
         {}},
        {"wrong-kind boolean",
         "[General]\nFPS=60\nEnable_Saving=yes please\n",
         "line 3: Enable_Saving \"yes please\" is not true or false",
         60,
         false,
         {}},
        {"wrong-kind text",
         "[General]\nFPS=60\nImage_Directory=@ByteArray(abc)\n",
         "line 3: Image_Directory \"@ByteArray(abc)\" is not a text",
         60,
         false,
         {}},
        {"empty", "", ": the file holds no settings", 25, false, {}},
        {"only a header", "[General]\n", ": the file holds no settings", 25, false, {}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("VZViewer.ini");
        store(path, c.bytes);
        ViewerSettings s(path);
        s.read();
        EXPECT_TRUE(s.problem().startsWith(path)) << c.name << ": " << s.problem().toStdString();
        EXPECT_TRUE(s.problem().contains(QString::fromStdString(c.message)))
            << c.name << ": " << s.problem().toStdString();
        EXPECT_EQ(s.FPS, c.fps) << c.name;
        EXPECT_EQ(s.Enable_Saving, c.saving) << c.name;
        EXPECT_EQ(s.Pos_Features, c.pos) << c.name;
        // No case holds a whole Height_Viewer key, so the default applies in each of them.
        EXPECT_EQ(s.Height_Viewer, 700) << c.name;
        // The changed field gives the quit something to save, so the unchanged file below shows
        // that the save was held back.
        s.Height_Viewer = 321; // the splitter moved before the quit
        // Holding back is not a failure: writeAtExit() returns an empty text here too.
        EXPECT_EQ(s.writeAtExit(), QString()) << c.name;
        EXPECT_EQ(bytesOf(path), c.bytes) << c.name;
    }
}

// Three obstacles at the file's own path: a folder, a FIFO and a file without read permission. In
// each the problem must be exactly the path and the reason, with the defaults in force.
TEST(ViewerSettings, AFileThatCannotBeReadIsNamedWithTheReasonAndLeftAlone) {
    QTemporaryDir dir;
    // A folder or a FIFO in the file's place: the quit leaves it, the FIFO without blocking.
    const struct {
        // make puts the obstacle at the path; stays tells afterwards whether it is still of that
        // kind, and so was not replaced by a saved file.
        const char* name;
        std::function<bool(const QString&)> make;
        QString reason;
        std::function<bool(const QString&)> stays;
    } places[] = {
        {"folder", [](const QString& p) { return QDir().mkdir(p); },
         QString::fromLocal8Bit(std::strerror(EISDIR)),
         [](const QString& p) { return QFileInfo(p).isDir(); }},
        {"FIFO", [](const QString& p) { return ::mkfifo(p.toLocal8Bit().constData(), 0600) == 0; },
         "not a regular file",
         [](const QString& p) {
             // lstat looks at the path itself and does not open it, which could block on a FIFO.
             struct stat st {};
             return ::lstat(p.toLocal8Bit().constData(), &st) == 0 && S_ISFIFO(st.st_mode);
         }},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        // Each place gets a subfolder of its own name; the save after the loop uses the one left
        // in "folder".
        const QString path = dir.filePath(QString(place.name) + "/VZViewer.ini");
        ASSERT_TRUE(QDir().mkdir(dir.filePath(place.name)));
        ASSERT_TRUE(place.make(path));
        ViewerSettings s(path);
        s.read();
        EXPECT_EQ(s.problem().toStdString(), (path + ": " + place.reason).toStdString());
        EXPECT_EQ(s.FPS, 25);
        EXPECT_EQ(s.writeAtExit(), QString());
        EXPECT_TRUE(place.stays(path));
    }
    const QString path = dir.filePath("folder/VZViewer.ini");
    ViewerSettings s(path);
    // Saving over a folder fails whole, and says so.
    EXPECT_TRUE(s.write().startsWith(path + " could not be saved: ")) << s.write().toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());

    // A file its user may not read: as root, read it as another user.
    const QString locked = dir.filePath("locked.ini");
    // The file holds 60, so an FPS of 25 later shows that nothing was read from it.
    const std::string bytes = "[General]\nFPS=60\n";
    store(locked, bytes);
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    // Other users may pass through the folder, so the refusal in the child comes from the file and
    // not from the way to it.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ExeOther);
    // Permission bits do not stop root, and only root can become another user for the attempt. The
    // checks above have already run by then.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to read the file as a user without the right";
    // The rights are given up in a child process, as they cannot be taken back; the parent stays
    // root for the rest of the tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors: it must neither delete the
    // parent's temporary folder nor go on with the other tests. It returns 0 for success, 1 for a
    // failed check and 3 if the rights could not be dropped.
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ViewerSettings other(locked);
        other.read();
        const bool named =
            other.problem() == locked + ": " + QString::fromLocal8Bit(std::strerror(EACCES));
        ::_exit(named && other.FPS == 25 && other.writeAtExit().isEmpty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The raw wait status is printed: on Linux exit code 1 shows as 256 and 3 as 768.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(bytesOf(locked), bytes);
}

// The folder of the file cannot be read from: a file stands where it belongs, or the user may
// not search it (met as another user). Named with the file and the system's reason, once; the
// defaults stand, and the quit leaves the place as it was.
TEST(ViewerSettings, AFolderThatCannotBeReadIsNamedWithTheFileAndTheReason) {
    QTemporaryDir dir;
    const std::string bytes = "[General]\nFPS=60\n";
    const struct {
        const char* name;
        bool other_user;
        int reason;
    } places[] = {{"file for folder", false, ENOTDIR}, {"unsearchable folder", true, EACCES}};
    // Lets the other user reach the inner folder, so that it is the one that refuses.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ExeOther);
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        if (place.other_user && ::geteuid() != 0) {
            // Printed by hand, since GTEST_SKIP would leave the whole test and not just this
            // place.
            std::cout << "[ SKIPPED  ] " << place.name << ": needs root\n";
            continue;
        }
        const QString folder = dir.filePath(place.name);
        const QString path = folder + "/VZViewer.ini";
        // The file is stored before the rights are cut. Mode 0744 lets others list the folder but
        // not search it, so opening the file within fails with EACCES.
        if (place.other_user) {
            ASSERT_TRUE(QDir().mkdir(folder));
            store(path, bytes);
            ::chmod(folder.toLocal8Bit().constData(), 0744);
        } else {
            // A regular file takes the folder's name, so the path leads through something that is
            // no folder: ENOTDIR.
            store(folder, bytes);
        }
        const QString expected = path + ": " + QString::fromLocal8Bit(std::strerror(place.reason));
        // Returns a bool instead of using EXPECT, because a failure noted in the forked child
        // would not reach the parent's results; the child passes it on as its exit code.
        const auto piece = [&] {
            ViewerSettings s(path);
            s.read();
            return s.problem() == expected && s.FPS == 25 && s.writeAtExit().isEmpty();
        };
        if (place.other_user) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(3);
                ::_exit(piece() ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            ::chmod(folder.toLocal8Bit().constData(), 0755);
            EXPECT_EQ(bytesOf(path), bytes);
        } else {
            EXPECT_TRUE(piece()) << expected.toStdString();
            EXPECT_EQ(bytesOf(folder), bytes);
        }
    }
}

// A home the user may not write (a read-only HOME): the save names the folder it could not make
// and why, not the file that then had nowhere to go.
TEST(ViewerSettings, AReadOnlyHomeNamesTheFolderThatCannotBeMade) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to try the save as a user without the right";
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ExeOther);
    const QString home = dir.filePath("home");
    ASSERT_TRUE(QDir().mkdir(home));
    // No one has write permission, but others may enter and list the folder, so making something
    // in it is the first step that fails.
    QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther);
    // Both .config and vz are absent; the message must name .config, the first one that has to be
    // made.
    const QString path = home + "/.config/vz/VZViewer.ini";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ViewerSettings s(path);
        s.read();
        const QString told = s.write();
        ::_exit(told == path + " could not be saved: cannot create " + home +
                            "/.config: " + QString::fromLocal8Bit(std::strerror(EACCES))
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Checked by the parent: the failed save left no part of the path behind.
    EXPECT_FALSE(QFileInfo::exists(home + "/.config"));
}

// The user's save replaces a damaged file whole, with what was sound in it, the keys the viewer
// does not know, and values the Qt settings read as they were meant.
TEST(ViewerSettings, TheUsersSaveReplacesADamagedFileKeepingWhatItHolds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("VZViewer.ini");
    // Two faults, FPS=fast and the garbage line, among sound entries: a known key, an unknown key
    // and a second group.
    store(path, "[General]\nEnable_Saving=true\nFPS=fast\nLater_Key=kept\n\x01garbage\n"
                "[Other]\nx=1\n");
    ViewerSettings s(path);
    s.read();
    ASSERT_FALSE(s.problem().isEmpty());
    s.Pos_Features = QPoint(-7, 12);
    // A text starting with '@' must be escaped in the file, or Qt would not read it back as the
    // same text.
    s.Image_Directory = "@home/pictures";
    // write() is the user's own save and replaces the damaged file, which writeAtExit() would
    // leave alone; success also clears the problem.
    EXPECT_EQ(s.write(), QString());
    EXPECT_TRUE(s.problem().isEmpty());

    // Read with Qt itself, so a mistake shared by the viewer's reader and writer cannot hide.
    QSettings qt(path, QSettings::IniFormat);
    EXPECT_EQ(qt.value("Enable_Saving").toBool(), true);
    // The unusable "fast" was replaced by the default, and that is what was saved.
    EXPECT_EQ(qt.value("FPS").toInt(), 25);
    EXPECT_EQ(qt.value("Pos_Features").toPoint(), QPoint(-7, 12));
    EXPECT_EQ(qt.value("Image_Directory").toString(), "@home/pictures");
    EXPECT_EQ(qt.value("Later_Key").toString(), "kept");
    EXPECT_EQ(qt.value("Other/x").toInt(), 1);

    ViewerSettings again(path);
    again.read();
    EXPECT_TRUE(again.problem().isEmpty()) << again.problem().toStdString();
    EXPECT_EQ(again.Image_Directory, "@home/pictures");
    EXPECT_EQ(again.Pos_Features, QPoint(-7, 12));
    // Once saved, the quit saves again.
    again.Height_Viewer = 321;
    // This object read a sound file, so unlike with the damaged ones the quit does write, and a
    // third object finds 321.
    EXPECT_EQ(again.writeAtExit(), QString());
    ViewerSettings third(path);
    third.read();
    EXPECT_EQ(third.Height_Viewer, 321);
}

} // namespace
