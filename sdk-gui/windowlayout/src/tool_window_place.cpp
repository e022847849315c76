// The tool windows' place: the programs' one placement rule on the Qt windows' frames.
#include "windowlayout/tool_window_place.h"

#include "platform/window_place.h"
#include "qtcall/owner.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <utility>
#include <vector>

namespace windowlayout {

namespace {

platform::WindowRect toRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

QRect toQRect(const platform::WindowRect& r) {
    return {r.x, r.y, r.width, r.height};
}

platform::WindowOwner toOwner(const OwnerPlace& owner) {
    return {toRect(owner.frame), owner.contentTop, toRect(owner.screen)};
}

// Where the owner's content starts: below a main window's menu and tool bars, else below the
// title bar.
int contentTopOf(const QWidget* owner) {
    if (auto* main = qobject_cast<const QMainWindow*>(owner); main && main->centralWidget())
        return main->centralWidget()->mapToGlobal(QPoint(0, 0)).y();
    return owner->geometry().top();
}

// The outer rectangle of a top-level window; before the window manager has framed it, the frame
// estimated as the owned windows' fitting on the screen does, so that it finds the place on the
// screen already and leaves it.
QRect outerOf(const QWidget* window) {
    const bool mapped = window->isVisible() && window->frameGeometry() != window->geometry();
    if (mapped)
        return window->frameGeometry();
    return {window->pos(), window->size() + vzqt::frameExtras(window)};
}

// Qt does not tell how the window manager stacks the program's windows: the placement guesses it
// from when each top-level window was last shown and when it was last activated, kept on the
// window itself so that they go with it.
constexpr char kShownStamp[] = "vzToolWindowShown";
constexpr char kActivatedStamp[] = "vzToolWindowActivated";

unsigned long nextStamp() {
    static unsigned long count = 0;
    return ++count;
}

class StackingWatch : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::WindowActivate)
            if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow()) {
                const QVariant now = QVariant::fromValue(static_cast<qulonglong>(nextStamp()));
                if (type == QEvent::Show)
                    widget->setProperty(kShownStamp, now);
                widget->setProperty(kActivatedStamp, now);
            }
        return false;
    }
};

// Watches from the first placement on: windows shown before it count as the lowest.
void watchStacking() {
    static StackingWatch* watch = nullptr;
    if (watch != nullptr || qApp == nullptr)
        return;
    watch = new StackingWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}

unsigned long stampOf(const QWidget* window, const char* name) {
    return static_cast<unsigned long>(window->property(name).toULongLong());
}

// The program's other windows on the screen, whose titles the window leaves in view, as they
// are likely stacked.
platform::StackedWindows otherWindows(const QWidget* owner, const QWidget* window) {
    std::vector<platform::StampedWindow> others;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || other == owner || !other->isVisible() || other->isMinimized())
            continue;
        const Qt::WindowType type = other->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
            continue;
        others.push_back(
            {toRect(outerOf(other)), stampOf(other, kShownStamp), stampOf(other, kActivatedStamp)});
    }
    return platform::stacked_by_stamps(std::move(others));
}

} // namespace

bool coversOwnerBars(const OwnerPlace& owner, const QRect& window) {
    return platform::covers_owner_bars(toOwner(owner), toRect(window));
}

QPoint toolWindowPlace(const OwnerPlace& owner, const QSize& size) {
    return toolWindowRect(owner, size).topLeft();
}

QRect toolWindowRect(const OwnerPlace& owner, const QSize& size, const QVector<QRect>& others) {
    platform::StackedWindows stack;
    for (const QRect& other : others)
        stack.windows.push_back(toRect(other));
    return toQRect(
        platform::stacked_tool_window_place(toOwner(owner), size.width(), size.height(), stack));
}

void placeToolWindow(QWidget* window) {
    if (window == nullptr || !window->isWindow() || window->parentWidget() == nullptr)
        return;
    watchStacking();
    QWidget* owner = window->parentWidget()->window();
    if (!owner->isVisible() || owner->isMinimized())
        return;
    QScreen* screen =
        owner->screen() != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const OwnerPlace place{owner->frameGeometry(), contentTopOf(owner),
                           screen->availableGeometry()};
    const QRect now = outerOf(window);
    const platform::WindowRect to = platform::keep_or_place_stacked_tool_window(
        toOwner(place), toRect(now), otherWindows(owner, window));
    if (to == toRect(now))
        return;
    const QSize extras = now.size() - window->size();
    const QSize inner = QSize(to.width, to.height) - extras;
    if (inner != window->size()) {
        // A minimum larger than the free space would hold the window over the owner's bars or
        // past the screen's edge.
        window->setMinimumSize(window->minimumSize().boundedTo(inner));
        window->resize(inner);
    }
    window->move(to.x, to.y);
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
