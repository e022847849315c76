// Owned windows: given their owner they stay windows of their own, and they are placed with the
// whole frame on the screen. Each case makes and ends its own QApplication.
#include "qtcall/owned_window.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct App {
    int argc = 1;
    char name[16] = "owned";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

TEST(OwnedWindow, KeepsItsKindAndFindsItsOwnerByHandle) {
    App a;
    QWidget owner;
    owner.show();
    QDialog dialog; // a dialog made without parent, as the libraries make them
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    vzqt::setOwner(&dialog, &owner);
    EXPECT_EQ(dialog.parentWidget(), &owner);
    EXPECT_TRUE(dialog.isWindow());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    // A plain widget becomes a dialog window, not a child drawn inside the owner.
    QWidget* tool = new QWidget;
    vzqt::setOwner(tool, &owner);
    EXPECT_TRUE(tool->isWindow());
    // Owned by the owner's window, also when a child widget of it is named.
    QWidget* inner = new QWidget(&owner);
    QDialog second;
    vzqt::setOwner(&second, inner);
    EXPECT_EQ(second.parentWidget(), &owner);
    vzqt::setOwner(&second, nullptr); // no owner: unchanged
    EXPECT_EQ(second.parentWidget(), &owner);

    EXPECT_EQ(vzqt::widgetOfHandle(owner.winId()), &owner);
    EXPECT_EQ(vzqt::widgetOfHandle(0), nullptr);
}

TEST(OwnedWindow, PlacedWithItsFrameOnTheScreen) {
    App a;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int title = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    struct Case {
        QRect owner; // null: no owner
        QSize size;
        QPoint expected;
    };
    const Case cases[] = {
        // Over its owner's centre.
        {QRect(100, 100, 400, 300), QSize(200, 100),
         QRect(100, 100, 400, 300).center() - QPoint(100, 50)},
        // An owner at the top-left corner: kept inside, below a title bar's height.
        {QRect(0, 0, 100, 80), QSize(300, 200), QPoint(area.left(), area.top() + title)},
        // Near the far corner: pulled back onto the screen.
        {QRect(area.right() - 50, area.bottom() - 50, 100, 100), QSize(300, 200),
         QPoint(area.right() + 1 - 300, area.bottom() + 1 - 200)},
        // No owner: centred on the screen.
        {QRect(), QSize(200, 100), QPoint(area.center().x() - 100, area.center().y() - 50)},
        // Larger than the screen: its top-left corner on the screen.
        {QRect(), area.size() + QSize(200, 200), QPoint(area.left(), area.top() + title)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "owner " << c.owner.x() << "," << c.owner.y());
        QWidget owner;
        QDialog dialog;
        if (!c.owner.isNull()) {
            owner.setGeometry(c.owner);
            owner.show();
            vzqt::setOwner(&dialog, &owner);
        }
        dialog.resize(c.size);
        vzqt::placeOnScreen(&dialog);
        EXPECT_EQ(dialog.pos(), c.expected);
    }
}

} // namespace
