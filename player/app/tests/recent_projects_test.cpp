// The recent-project list: one entry per path, newest first, ten at most, kept in the profile
// and shown in "Open Recent" with long paths elided in the menu only.
#include "tavrin_app/recent_projects.h"

#include "platform/temp_dir.h"
#include "qt_main.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

using namespace tavrin;

namespace {

QStringList menu_texts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << a->text();
    return texts;
}

TEST(RecentProjects, OneEntryPerPathNewestFirstTenAtMost) {
    platform::testing::TempDir dir;
    Profile profile(dir / "VZ_Tavrin.ini");
    RecentProjects recent(profile);
    recent.Load();
    QMenu file("&File");
    file.addAction("&Open...");
    file.addAction("Save");
    std::vector<int> opened;
    recent.BuildMenu(file, [&](int i) { opened.push_back(i); });
    // "Open Recent" is there from the start, empty, second in the file menu.
    ASSERT_NE(recent.Menu(), nullptr);
    EXPECT_EQ(file.actions().value(1)->menu(), recent.Menu());
    EXPECT_TRUE(recent.Menu()->actions().isEmpty());

    const QString a = QString::fromStdString(dir / "a.pvcfg");
    recent.Add(a);
    recent.Add(QString::fromStdString(dir.path.string() + "/./a.pvcfg")); // the same, once absolute
    EXPECT_EQ(recent.Paths(), QStringList{a});
    for (int i = 1; i <= 10; ++i)
        recent.Add(QString::fromStdString(dir / ("p" + std::to_string(i) + ".pvcfg")));
    ASSERT_EQ(recent.Paths().size(), 10);
    EXPECT_EQ(recent.Paths().front(), QString::fromStdString(dir / "p10.pvcfg"));
    EXPECT_FALSE(recent.Paths().contains(a)); // the eleventh pushed the oldest out
    EXPECT_EQ(recent.Save(), "");
    recent.BuildMenu(file, [&](int i) { opened.push_back(i); });
    const QStringList texts = menu_texts(recent.Menu());
    ASSERT_EQ(texts.size(), 10);
    EXPECT_EQ(texts[0], "1 - " + QString::fromStdString(dir / "p10.pvcfg"));
    EXPECT_EQ(texts[9], "10 - " + QString::fromStdString(dir / "p1.pvcfg"));
    EXPECT_FALSE(texts.join("\n").contains("a.pvcfg"));
    recent.Menu()->actions()[2]->trigger();
    EXPECT_EQ(opened, std::vector<int>{2});
    EXPECT_EQ(recent.PathAt(2), QString::fromStdString(dir / "p8.pvcfg"));
    EXPECT_EQ(recent.PathAt(10), "");

    // Read back from the profile, under "MRU" "0".."9", also as the Qt settings read it.
    QSettings qt(QString::fromStdString(dir / "VZ_Tavrin.ini"), QSettings::IniFormat);
    EXPECT_EQ(qt.value("MRU/0").toString(), QString::fromStdString(dir / "p10.pvcfg"));
    Profile again(dir / "VZ_Tavrin.ini");
    RecentProjects loaded(again);
    loaded.Load();
    EXPECT_EQ(loaded.Paths(), recent.Paths());
}

TEST(RecentProjects, LongPathsAreElidedInTheMenuOnly) {
    const QString path = "/projects/" + QString(400, 'x') + "/camera.pvcfg";
    const QString first = RecentProjects::MenuText(0, path);
    EXPECT_EQ(first.size(), 259);
    EXPECT_TRUE(first.startsWith("1 - /projects/xxx"));
    EXPECT_TRUE(first.endsWith("/camera.pvcfg"));
    EXPECT_TRUE(first.contains("..."));
    EXPECT_EQ(RecentProjects::MenuText(9, path).size(), 254);
    EXPECT_EQ(RecentProjects::MenuText(3, "/a/b.pvcfg"), "4 - /a/b.pvcfg");
}

TEST(ProfileKeys, ArchivePasswordIsEmptyUnlessSet) {
    platform::testing::TempDir dir;
    Profile profile(dir / "p.ini");
    EXPECT_EQ(ArchivePassword(profile), "");
    EXPECT_EQ(profile.SetValue("GenICamArchivePassword", "4711"), "");
    EXPECT_EQ(ArchivePassword(profile), "4711");
    EXPECT_TRUE(ProfilePath().endsWith("/vz/VZ_Tavrin.ini"));
}

} // namespace
