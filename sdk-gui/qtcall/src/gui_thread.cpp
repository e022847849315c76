// The GUI thread: the running application's thread, or a thread of this library with an
// application of its own, and work run or queued there.
#include "qtcall/qtcall.h"

#include <QApplication>
#include <QThread>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vzqt {
namespace {

// The process's own GUI thread: a QApplication and its loop, from first use to process exit.
class OwnGuiThread {
public:
    static OwnGuiThread& instance() {
        static OwnGuiThread thread;
        return thread;
    }

    QCoreApplication* application() {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { main(); });
            ready_.wait(lock, [this] { return app_ != nullptr; });
            // Registered after Qt's own globals exist, so the thread ends before they go.
            std::atexit([] { instance().stop(); });
        }
        ready_.wait(lock, [this] { return app_ != nullptr || stopped_; });
        return app_;
    }

    bool started() {
        std::lock_guard lock(mutex_);
        return app_ != nullptr;
    }

    ~OwnGuiThread() { stop(); }

    void stop() {
        QCoreApplication* app = nullptr;
        {
            std::lock_guard lock(mutex_);
            app = app_;
        }
        if (app != nullptr)
            QMetaObject::invokeMethod(
                app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        if (thread_.joinable())
            thread_.join();
    }

private:
    void main() {
        int argc = 1;
        char name[] = "vzgui";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        {
            std::lock_guard lock(mutex_);
            app_ = &app;
        }
        ready_.notify_all();
        app.exec();
        std::lock_guard lock(mutex_);
        app_ = nullptr;
        stopped_ = true;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::thread thread_;
    QCoreApplication* app_ = nullptr;
    bool stopped_ = false;
};

QCoreApplication* guiApplication() {
    if (QCoreApplication* app = QCoreApplication::instance())
        return app;
    return OwnGuiThread::instance().application();
}

} // namespace

void invokeOnGuiThread(const std::function<void()>& work) {
    runOnThreadOf(guiApplication(), work, true);
}

void postToGuiThread(std::function<void()> work) {
    QCoreApplication* app = guiApplication();
    if (app->thread() == QThread::currentThread())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    else
        runOnThreadOf(app, std::move(work), false);
}

bool guiThreadIsOwn() {
    return OwnGuiThread::instance().started() && QCoreApplication::instance() != nullptr &&
           QCoreApplication::instance()->thread() != QThread::currentThread();
}

} // namespace vzqt
