/*
 * Looks up widgets by native handle, ties a window to an owner and positions it before it is
 * shown. setOwner stores the owner only as the Qt parent, and placeOnScreen reads that link back
 * to find what to centre on. So the owner is set first, then the size, then the place; placing
 * moves the window but leaves its size alone.
 */
#include "qtcall/owned_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vzqt {

QWidget* widgetOfHandle(std::uintptr_t handle) {
    return handle != 0 ? QWidget::find(static_cast<WId>(handle)) : nullptr;
}

void setOwner(QWidget* window, QWidget* owner) {
    if (window == nullptr || owner == nullptr)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    if ((flags & Qt::Window) == 0)
        flags |= Qt::Dialog;
    window->setParent(owner->window(), flags);
}

void placeOnScreen(QWidget* window) {
    if (window == nullptr)
        return;
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner != nullptr && !owner->isVisible())
        owner = nullptr;
    QScreen* screen = nullptr;
    if (owner != nullptr)
        screen = QGuiApplication::screenAt(owner->geometry().center());
    if (screen == nullptr)
        screen = QGuiApplication::screenAt(window->geometry().center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    // The frame a window manager adds is known only once shown: a title bar's worth is kept free.
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QSize size = window->size().boundedTo(area.size());
    const QPoint centre = owner != nullptr ? owner->frameGeometry().center() : area.center();
    int x = centre.x() - size.width() / 2;
    int y = centre.y() - size.height() / 2;
    // QRect's right() is left + width - 1, hence the + 1. std::max keeps the upper bound from
    // falling below the lower, which std::clamp requires: with 1080 pixels from 0, title 30 and
    // height 1080, both bounds become 30.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top() + title,
                   std::max(area.top() + title, area.bottom() + 1 - size.height()));
    window->move(x, y);
}

} // namespace vzqt
