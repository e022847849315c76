// Owned windows under the offscreen platform: the handle round trip, the parent and modality an
// owner gives, and windows kept on the screen at a size their contents need.
#include "qtcall/owner.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "owner_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

TEST(Owner, HandlesNameLiveWidgetsOnly) {
    app();
    QWidget owner;
    EXPECT_EQ(vzqt::ownerWidget(vzqt::ownerHandle(&owner)), &owner);
    EXPECT_EQ(vzqt::ownerWidget(nullptr), nullptr);
    int not_a_widget = 0;
    EXPECT_EQ(vzqt::ownerWidget(&not_a_widget), nullptr);
    void* gone = nullptr;
    {
        QWidget temporary;
        gone = vzqt::ownerHandle(&temporary);
    }
    EXPECT_EQ(vzqt::ownerWidget(gone), nullptr);

    owner.show();
    EXPECT_EQ(vzqt::widgetOfHandle(owner.winId()), &owner);
    EXPECT_EQ(vzqt::widgetOfHandle(0), nullptr);
}

TEST(Owner, AnOwnedWindowBelongsToItsOwnersWindow) {
    app();
    QWidget owner;
    auto* control = new QPushButton("inside", &owner);
    struct Case {
        const char* name;
        bool dialog, modal;
    };
    const Case cases[] = {
        {"tool window", false, false}, {"dialog", true, false}, {"modal dialog", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* window = c.dialog ? new QDialog : new QWidget;
        vzqt::setOwner(window, control, c.modal);
        EXPECT_EQ(window->parentWidget(), &owner);
        EXPECT_TRUE(window->isWindow());
        EXPECT_EQ(window->windowType(), c.dialog ? Qt::Dialog : Qt::Window);
        EXPECT_EQ(window->windowModality(), c.modal ? Qt::ApplicationModal : Qt::NonModal);
        delete window;
    }
    // A dialog keeps the flags it was made with.
    QDialog onTop;
    onTop.setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    vzqt::setOwner(&onTop, control);
    EXPECT_TRUE(onTop.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(onTop.windowType(), Qt::Dialog);
    // Without an owner the window stays as it was.
    QWidget alone;
    vzqt::setOwner(&alone, nullptr);
    EXPECT_EQ(alone.parentWidget(), nullptr);
}

TEST(Owner, WindowsOpenOnTheScreenAtTheSizeTheirControlsNeed) {
    app();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 10, area.top() + 10, 200, 150);
    owner.show();

    // Placed off the screen, larger than it: moved and shrunk onto it.
    QWidget large;
    vzqt::setOwner(&large, &owner);
    large.setGeometry(area.right() - 50, area.bottom() - 50, area.width() * 2, area.height() * 2);
    large.show();
    EXPECT_TRUE(area.contains(large.frameGeometry())) << large.frameGeometry().x();

    // Smaller than its layout asks: grown to it.
    QWidget small;
    auto* layout = new QVBoxLayout(&small);
    for (int i = 0; i < 8; ++i)
        layout->addWidget(new QLabel(QString("A row of text that needs its room %1").arg(i)));
    vzqt::setOwner(&small, &owner);
    small.resize(20, 20);
    small.show();
    EXPECT_GE(small.width(), small.minimumSizeHint().width());
    EXPECT_GE(small.height(), small.minimumSizeHint().height());
    EXPECT_TRUE(area.contains(small.frameGeometry()));
}

} // namespace
