// Owner handles of windows, owned windows kept above their owner, and windows fitted on screen.
#include "qtcall/owner.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSize>
#include <QWidget>

#include <algorithm>

namespace vzqt {

namespace {

// A window manager's frame before the window is mapped (then the toolkit knows the real one).
constexpr int kTitleBar = 32, kBorder = 8;

// Fits the window once, when it is first shown.
class FitOnShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            // Fitting waits for the show event because the size and layout may still change after
            // setOwner. The filter is still running here, so it goes through deleteLater, and it
            // removes itself so that later shows leave the user's placement alone.
            fitOnScreen(static_cast<QWidget*>(watched));
            deleteLater();
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

void* ownerHandle(QWidget* owner) {
    return owner;
}

QWidget* ownerWidget(void* handle) {
    if (handle == nullptr)
        return nullptr;
    // Compares addresses without dereferencing the handle, so a pointer to a destroyed widget is
    // not read.
    for (QWidget* w : QApplication::allWidgets())
        if (static_cast<void*>(w) == handle)
            return w;
    return nullptr;
}

QWidget* widgetOfHandle(std::uintptr_t handle) {
    return handle != 0 ? QWidget::find(static_cast<WId>(handle)) : nullptr;
}

void setOwner(QWidget* window, QWidget* owner, bool modal) {
    if (window == nullptr)
        return;
    if (owner != nullptr) {
        owner = owner->window();
        // The flags go to setParent explicitly, since its one-argument form clears the window type
        // and would embed the window in its owner. Qt::Dialog already contains the Qt::Window bit,
        // so dialogs stay dialogs.
        Qt::WindowFlags flags = window->windowFlags();
        if (!(flags & Qt::Window))
            flags |= Qt::Window;
        window->setParent(owner, flags);
    }
    if (modal)
        window->setWindowModality(Qt::ApplicationModal);
    window->installEventFilter(new FitOnShow(window));
}

QSize frameExtras(const QWidget* window) {
    // Visibility alone is not enough: until the frame is known both rectangles are equal, and the
    // estimate of 16 by 40 pixels is used.
    const bool mapped = window->isVisible() && window->frameGeometry() != window->geometry();
    if (mapped)
        return window->frameGeometry().size() - window->size();
    return {2 * kBorder, kTitleBar + kBorder};
}

void fitOnScreen(QWidget* window) {
    if (window == nullptr || !window->isWindow())
        return;
    QWidget* owner = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
    QScreen* screen =
        owner != nullptr && owner->screen() != nullptr ? owner->screen() : window->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QSize extras = frameExtras(window);
    const int extraW = extras.width(), extraH = extras.height();
    QSize size = window->size().expandedTo(window->minimumSizeHint());
    // Leaves room for the frame, so size plus extras never exceeds the area and the clamps below
    // get ordered bounds.
    size = size.boundedTo(QSize(area.width() - extraW, area.height() - extraH));
    if (size != window->size())
        window->resize(size);
    QRect frame(window->frameGeometry().topLeft(), size + QSize(extraW, extraH));
    // Qt sets WA_Moved once a position was given explicitly; that position is kept, apart from the
    // clamping.
    if (owner != nullptr && !window->testAttribute(Qt::WA_Moved)) {
        frame.moveCenter(owner->frameGeometry().center());
    }
    // On a screen 1920 wide from 0, a frame 816 wide may start at 0 to 1104.
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
    if (frame.topLeft() != window->frameGeometry().topLeft())
        window->move(frame.topLeft());
}

} // namespace vzqt
