// The tool windows' place: beside their owner, or over it below its bars.
#include "windowlayout/tool_window_place.h"

#include "qtcall/owner.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace windowlayout {

namespace {

int clamped(int v, int low, int high) {
    return std::max(low, std::min(v, high));
}

// Where the owner's content starts: below a main window's menu and tool bars, else below the
// title bar.
int contentTopOf(const QWidget* owner) {
    if (auto* main = qobject_cast<const QMainWindow*>(owner); main && main->centralWidget())
        return main->centralWidget()->mapToGlobal(QPoint(0, 0)).y();
    return owner->geometry().top();
}

} // namespace

bool coversOwnerBars(const OwnerPlace& owner, const QRect& window) {
    const int barsHeight = owner.contentTop - owner.frame.top();
    if (barsHeight <= 0)
        return false;
    return QRect(owner.frame.left(), owner.frame.top(), owner.frame.width(), barsHeight)
        .intersects(window);
}

QPoint toolWindowPlace(const OwnerPlace& owner, const QSize& size) {
    const QRect& area = owner.screen;
    const int top = clamped(owner.frame.top(), area.top(),
                            std::max(area.top(), area.bottom() + 1 - size.height()));
    if (owner.frame.right() + 1 + size.width() <= area.right() + 1)
        return {owner.frame.right() + 1, top};
    if (owner.frame.left() - size.width() >= area.left())
        return {owner.frame.left() - size.width(), top};
    // No room beside it: over the owner at its right edge below its bars, or above the owner
    // when the screen ends below them.
    const int right = std::min(owner.frame.right(), area.right());
    const int x = clamped(right + 1 - size.width(), area.left(),
                          std::max(area.left(), area.right() + 1 - size.width()));
    if (owner.contentTop + size.height() > area.bottom() + 1 &&
        owner.frame.top() - size.height() >= area.top())
        return {x, owner.frame.top() - size.height()};
    const int y = clamped(owner.contentTop, area.top(),
                          std::max(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}

void placeToolWindow(QWidget* window) {
    if (window == nullptr || !window->isWindow() || window->parentWidget() == nullptr)
        return;
    QWidget* owner = window->parentWidget()->window();
    if (!owner->isVisible() || owner->isMinimized())
        return;
    QScreen* screen =
        owner->screen() != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    OwnerPlace place{owner->frameGeometry(), contentTopOf(owner), screen->availableGeometry()};
    // The frame estimated as the owned windows' fitting on the screen does, so that it finds the
    // place on the screen already and leaves it.
    const bool mapped = window->isVisible() && window->frameGeometry() != window->geometry();
    const QSize outer = window->size() + vzqt::frameExtras(window);
    const QPoint at = mapped ? window->frameGeometry().topLeft() : window->pos();
    if (!coversOwnerBars(place, QRect(at, outer)))
        return;
    QPoint to = toolWindowPlace(place, outer);
    // Another of the owner's windows that opened there already would be hidden whole: a step
    // down and to the left, as far as the screen allows.
    const auto taken = [&](const QPoint& p) {
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != window && other->isVisible() && other->parentWidget() != nullptr &&
                other->parentWidget()->window() == owner && other->pos() == p)
                return true;
        return false;
    };
    for (int step = 0; step < 8 && taken(to); ++step)
        to = QPoint(std::max(place.screen.left(), to.x() - 30),
                    std::min(to.y() + 30, std::max(place.screen.top(),
                                                   place.screen.bottom() + 1 - outer.height())));
    window->move(to);
}

void showToolWindow(QWidget* window) {
    if (window == nullptr)
        return;
    if (!window->isVisible())
        placeToolWindow(window);
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
}

} // namespace windowlayout
