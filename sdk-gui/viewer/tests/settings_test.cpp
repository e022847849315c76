#include "viewer_settings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vzviewer::ViewerSettings;

namespace {

TEST(ViewerSettings, LivesInTheUserSettingsFolder) {
    const ViewerSettings s;
    EXPECT_TRUE(s.filePath.endsWith("/vz/VZViewer.ini")) << s.filePath.toStdString();
}

TEST(ViewerSettings, NoFileGivesTheDefaults) {
    QTemporaryDir dir;
    ViewerSettings s(dir.filePath("VZViewer.ini"));
    EXPECT_EQ(s.Height_Viewer, 400); // before the first read
    s.read();
    EXPECT_FALSE(s.Enable_Saving);
    EXPECT_FALSE(s.Enable_Corrupted_Frames);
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

TEST(ViewerSettings, WriteThenReadKeepsEveryField) {
    QTemporaryDir dir;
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
    a.Pos_Features = QPoint(120, -40);
    a.Level_Features = 3;
    a.Show_LostFrames = false;
    a.Show_ImageTimeout = false;
    a.Height_Viewer = 500;
    a.Height_StatusText = 90;
    a.write();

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

TEST(ViewerSettings, OddStoredValues) {
    struct Case {
        const char* key;
        QVariant stored;
        int fps;
        QPoint pos;
    };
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
            QSettings raw(path, QSettings::IniFormat);
            raw.setValue(c.key, c.stored);
        }
        ViewerSettings s(path);
        s.read();
        EXPECT_EQ(s.FPS, c.fps) << c.key;
        EXPECT_EQ(s.Pos_Features, c.pos) << c.key;
    }
}

} // namespace
