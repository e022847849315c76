// The tool windows' place, worked out by hand for owners left, right, across and at the foot of
// a 1280 x 1024 screen, windows larger than the room below the bars, and a feature window of a
// maximised main window moved off its bars, and many dialogs reopened on a crowded screen.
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

#include <algorithm>
#include <memory>
#include <vector>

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
        // Sized down to the room below the bars: still at its top.
        {"taller than the room below the bars",
         {QRect(0, 0, 1280, 1000), 90, kScreen},
         {400, 1000},
         {880, 90}},
        {"wider than the screen", {QRect(0, 0, 1280, 1000), 90, kScreen}, {1400, 300}, {0, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = windowlayout::toolWindowPlace(c.owner, c.size);
        EXPECT_EQ(at, c.place) << at.x() << "," << at.y();
        const QRect r = windowlayout::toolWindowRect(c.owner, c.size);
        EXPECT_EQ(r.topLeft(), at);
        EXPECT_TRUE(kScreen.contains(r));
        EXPECT_FALSE(windowlayout::coversOwnerBars(c.owner, r));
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

    // A second window meant for the same place goes where it leaves the first's title in view.
    dialog.move(area.topLeft());
    windowlayout::placeToolWindow(&dialog);
    dialog.show();
    const QRect first(dialog.pos(), outer);
    QDialog second(&owner);
    second.resize(300, 200);
    second.move(area.topLeft());
    windowlayout::placeToolWindow(&second);
    const QRect place(second.pos(), second.size() + vzqt::frameExtras(&second));
    EXPECT_NE(second.pos(), dialog.pos());
    EXPECT_FALSE(place.intersects(QRect(first.topLeft(), QSize(first.width(), 30))));
    EXPECT_GE(place.top(), contentTop);
    EXPECT_TRUE(area.contains(place));
}

// A dialog whose minimum size is taller than the room below the bars (the histogram's 1000 x 800
// on a 1024 x 768 screen): sized down, its minimum with it, and placed off the bars on the screen.
TEST(ToolWindowPlace, ADialogLargerThanTheFreeSpaceIsSizedDownToIt) {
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

    QDialog dialog(&owner);
    dialog.setMinimumSize(area.width() - 24, area.height());
    dialog.resize(dialog.minimumSize());
    windowlayout::showToolWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect place(dialog.pos(), dialog.size() + vzqt::frameExtras(&dialog));
    EXPECT_TRUE(area.contains(place))
        << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
    EXPECT_GE(place.top(), contentTop);
    EXPECT_LE(dialog.height(), area.bottom() + 1 - contentTop);
    EXPECT_LT(dialog.minimumHeight(), area.height());
}

// Seven dialogs of a main window that fills the screen, opened one after another and then each
// closed and opened again, round after round: of every dialog's title a part wide enough to read
// and take shows under the dialogs opened after it (those the program showed later lie above).
TEST(ToolWindowPlace, OnACrowdedScreenEveryDialogsTitleKeepsAPartInView) {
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

    const QSize sizes[] = {{320, 240}, {640, 480}, {640, 480}, {640, 480},
                           {640, 480}, {700, 480}, {333, 443}};
    std::vector<std::unique_ptr<QDialog>> dialogs;
    std::vector<QDialog*> stack; // bottom to top
    const auto outer = [](const QDialog* d) {
        return QRect(d->pos(), d->size() + vzqt::frameExtras(d));
    };
    const auto expectInView = [&](size_t opened) {
        SCOPED_TRACE(opened);
        for (size_t i = 0; i < stack.size(); ++i) {
            const QRect w = outer(stack[i]);
            EXPECT_TRUE(area.contains(w)) << w.x() << "," << w.y();
            EXPECT_GE(w.top(), contentTop);
            std::vector<bool> hidden(static_cast<size_t>(w.width()), false);
            const QRect title(w.topLeft(), QSize(w.width(), 30));
            for (size_t j = i + 1; j < stack.size(); ++j) {
                const QRect above = outer(stack[j]).intersected(title);
                for (int x = above.left(); !above.isEmpty() && x <= above.right(); ++x)
                    hidden[static_cast<size_t>(x - w.left())] = true;
            }
            int widest = 0;
            for (int x = 0, run = 0; x < w.width(); ++x) {
                run = hidden[static_cast<size_t>(x)] ? 0 : run + 1;
                widest = std::max(widest, run);
            }
            EXPECT_GE(widest, 40) << "dialog at " << w.x() << "," << w.y() << " " << w.width()
                                  << "x" << w.height();
        }
    };
    const auto open = [&](size_t n) {
        windowlayout::showToolWindow(dialogs[n].get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialogs[n].get()));
        stack.push_back(dialogs[n].get());
        expectInView(n);
    };
    // The sizes are for a 1024 x 768 screen; the test's screen may be another.
    for (const QSize& size : sizes) {
        dialogs.push_back(std::make_unique<QDialog>(&owner));
        dialogs.back()->resize(size.width() * area.width() / 1024,
                               size.height() * area.height() / 768);
        dialogs.back()->move(area.topLeft());
    }
    for (size_t n = 0; n < dialogs.size(); ++n)
        open(n);
    for (int round = 0; round < 2; ++round)
        for (size_t n = 0; n < dialogs.size(); ++n) {
            dialogs[n]->hide();
            std::erase(stack, dialogs[n].get());
            open(n);
        }
}

} // namespace
