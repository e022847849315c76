// The GUI script: every feature dialog that opens is watched from the application's start-up, and
// the script's steps played on it.
#include "guiscript/guiscript.h"

#include "VZFeatureBrowserWidget/CameraFeatureWidget.h"
#include "propertyeditor/managers.h"
#include "propertyeditor/tree_browser.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace guiscript {
namespace {

// Plays the installed script on each feature dialog in the process. A 20 ms timer made at
// application start-up scans the widgets and gives every dialog not yet marked its own Player,
// which takes one step per tick of a second timer. The script text is shared under a mutex and the
// count of played scripts is atomic, so install() and completed() may be called off the GUI
// thread.
std::mutex g_mutex;
std::string g_script;
std::atomic<int> g_completed{0};

std::string script() {
    std::lock_guard lock(g_mutex);
    return g_script;
}

// One dialog's run through the steps, one step per tick.
class Player : public QObject {
public:
    Player(CameraFeatureWidget* widget, const QStringList& steps)
        : QObject(widget), widget_(widget), steps_(steps) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { step(); });
        timer->start(20);
    }

private:
    void step() {
        // While the dialog is hidden no step is used up; the script waits for it to show.
        if (!widget_ || !widget_->featureDialog()->isVisible())
            return;
        if (next_ >= steps_.size())
            return;
        // next_ moves on before the step acts, so a step that names no existing row is skipped,
        // not retried.
        const QString s = steps_.at(next_++).trimmed();
        const auto& tree = widget_->level(widget_->shownLevel());
        // Splits at the first ':' only: "set:Width=320" gives arg "Width=320", then name "Width"
        // and value "320". A value may thus hold ':' or '=' itself.
        const QString arg = s.section(':', 1);
        if (s.startsWith("set:")) {
            const QString name = arg.section('=', 0, 0);
            const QString value = arg.section('=', 1);
            if (QtProperty* p = tree.ints->propertyByFeatureName(name))
                tree.ints->setValue(p, value.toInt());
            else if (QtProperty* p = tree.doubles->propertyByFeatureName(name))
                tree.doubles->setValue(p, value.toDouble());
            else if (QtProperty* p = tree.strings->propertyByFeatureName(name))
                tree.strings->setValue(p, value);
            else if (QtProperty* p = tree.enums->propertyByFeatureName(name)) {
                // An unknown entry name gives -1, and the value is then read as an index.
                const int index = tree.enums->enumNames(p).indexOf(value);
                tree.enums->setValue(p, index >= 0 ? index : value.toInt());
            }
        } else if (s.startsWith("press:")) {
            if (QtProperty* p = tree.buttons->propertyByFeatureName(arg))
                emit tree.buttons->pressed(p);
        } else if (s.startsWith("level:")) {
            // Levels count from 1, combo entries from 0: "level:3" selects index 2.
            widget_->visibilityCombo()->setCurrentIndex(arg.toInt() - 1);
        } else if (s == "close") {
            // Counted here with an early return, because the check below would count a script
            // ending in "close" twice.
            ++g_completed;
            widget_->closeDialog();
            return;
        }
        if (next_ >= steps_.size())
            ++g_completed;
    }

    QPointer<CameraFeatureWidget> widget_;
    QStringList steps_;
    int next_ = 0;
};

} // namespace

// Watches the application for feature dialogs that have no player yet.
void watch();
void watch() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        const QString text = QString::fromStdString(script());
        // Leaves before marking, so a dialog already open is still played once a script is
        // installed.
        if (text.isEmpty())
            return;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* widget = qobject_cast<CameraFeatureWidget*>(w);
                widget != nullptr && !widget->property("guiscript").toBool()) {
                // Without the mark, the next tick would add a second player to the same dialog.
                widget->setProperty("guiscript", true);
                new Player(widget, text.split(';', Qt::SkipEmptyParts));
            }
    });
    timer->start(20);
}

void install(const std::string& text) {
    std::lock_guard lock(g_mutex);
    g_script = text;
}

int completed() {
    return g_completed;
}

} // namespace guiscript

namespace {
void startWatching() {
    guiscript::watch();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(startWatching)
