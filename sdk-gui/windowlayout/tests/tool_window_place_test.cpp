// The tool windows' place, worked out by hand for owners left, right, across and at the foot of
// a 1280 x 1024 screen, and a feature window of a maximised main window moved off its bars.
#include "windowlayout/tool_window_place.h"

#include "qtcall/owner.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using windowlayout::OwnerPlace;

const QRect kScreen(0, 0, 1280, 1024);

TEST(ToolWindowPlace, BesideTheOwnerElseOverItBelowItsBars) {
    const struct {
        const char* name;
        OwnerPlace owner;
        QSize size;
        QPoint place;
    } cases[] = {
        {"room on the right", {QRect(100, 100, 600, 500), 170, kScreen}, {300, 400}, {700, 100}},
        {"room on the left only",
         {QRect(600, 100, 600, 500), 170, kScreen},
         {300, 400},
         {300, 100}},
        {"beside, held on the screen",
         {QRect(100, 800, 400, 200), 870, kScreen},
         {300, 400},
         {500, 624}},
        // A maximised owner: at its right edge, just below the bars.
        {"no room beside", {QRect(0, 0, 1280, 1000), 90, kScreen}, {702, 770}, {578, 90}},
        {"owner at the screen's foot",
         {QRect(0, 700, 1280, 300), 790, kScreen},
         {400, 500},
         {880, 200}},
        {"taller than the room below the bars",
         {QRect(0, 0, 1280, 1000), 90, kScreen},
         {400, 1000},
         {880, 24}},
        {"wider than the screen", {QRect(0, 0, 1280, 1000), 90, kScreen}, {1400, 300}, {0, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = windowlayout::toolWindowPlace(c.owner, c.size);
        EXPECT_EQ(at, c.place) << at.x() << "," << at.y();
        if (c.size.height() + c.owner.contentTop <= kScreen.height())
            EXPECT_FALSE(windowlayout::coversOwnerBars(c.owner, QRect(at, c.size)));
    }
}

TEST(ToolWindowPlace, OnlyAPlaceOverTheBarsCounts) {
    const OwnerPlace owner{QRect(0, 0, 1280, 1000), 90, kScreen};
    EXPECT_TRUE(windowlayout::coversOwnerBars(owner, QRect(0, 0, 702, 770)));
    EXPECT_TRUE(windowlayout::coversOwnerBars(owner, QRect(1000, 89, 200, 200)));
    EXPECT_FALSE(windowlayout::coversOwnerBars(owner, QRect(578, 90, 702, 770)));
    EXPECT_FALSE(windowlayout::coversOwnerBars({QRect(100, 100, 600, 500), 170, kScreen},
                                               QRect(700, 0, 300, 400)));
    // An owner without bars has none to cover.
    EXPECT_FALSE(
        windowlayout::coversOwnerBars({QRect(0, 0, 600, 500), 0, kScreen}, QRect(0, 0, 300, 300)));
}

QApplication& app() {
    static int argc = 1;
    static char name[] = "tool_window_place_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// A main window with a menu and a tool bar across its screen, and a dialog of it at (0, 0), over
// its bars, then at a place the user chose below them.
TEST(ToolWindowPlace, ADialogOverTheBarsMovesAndOneBelowThemStays) {
    app();
    QMainWindow owner;
    owner.menuBar()->addMenu("&File");
    owner.addToolBar("toolbar")->addAction("Grab");
    owner.setCentralWidget(new QWidget);
    const QRect area = owner.screen()->availableGeometry();
    owner.setGeometry(area);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const int contentTop = owner.centralWidget()->mapToGlobal(QPoint(0, 0)).y();
    ASSERT_GT(contentTop, owner.frameGeometry().top()) << "no bars";

    QDialog dialog(&owner);
    dialog.resize(300, 200);
    dialog.move(area.topLeft());
    windowlayout::placeToolWindow(&dialog);
    const QSize outer = dialog.size() + vzqt::frameExtras(&dialog);
    EXPECT_EQ(dialog.pos(),
              windowlayout::toolWindowPlace({owner.frameGeometry(), contentTop, area}, outer));
    EXPECT_GE(dialog.pos().y(), contentTop);

    const QPoint chosen(area.left() + 40, contentTop + 50);
    dialog.move(chosen);
    windowlayout::placeToolWindow(&dialog);
    EXPECT_EQ(dialog.pos(), chosen);

    // A second window meant for the same place goes a step aside.
    dialog.move(area.topLeft());
    windowlayout::placeToolWindow(&dialog);
    dialog.show();
    QDialog second(&owner);
    second.resize(300, 200);
    second.move(area.topLeft());
    windowlayout::placeToolWindow(&second);
    EXPECT_NE(second.pos(), dialog.pos());
    EXPECT_EQ(second.pos().y(), dialog.pos().y() + 30);
}

} // namespace
