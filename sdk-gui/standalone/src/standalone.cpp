#include "sdkgui/standalone.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace sdkgui {
namespace {

// The waiting side of a call: finished by the first finish(), from whichever thread.
struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    void finish() {
        std::lock_guard lock(mutex);
        done = true;
        cv.notify_all();
    }
};

void runLoop(const std::function<void(Finish)>& show) {
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    show([guard, finished] {
        if (finished->exchange(true))
            return;
        // Queued, so that a finish before exec() or from another thread still ends the loop.
        if (guard)
            QMetaObject::invokeMethod(guard.data(), "quit", Qt::QueuedConnection);
    });
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

void runStandalone(const char* programName, const std::function<void(Finish finish)>& show) {
    QCoreApplication* core = QCoreApplication::instance();
    if (core == nullptr) {
        static char name[64];
        std::strncpy(name, programName, sizeof name - 1);
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        auto app = std::make_unique<QApplication>(argc, argv);
        app->setQuitOnLastWindowClosed(false);
        runLoop(show);
        return;
    }
    if (core->thread() == QThread::currentThread()) {
        runLoop(show);
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    QMetaObject::invokeMethod(
        core, [show, waiter] { show([waiter] { waiter->finish(); }); }, Qt::QueuedConnection);
    std::unique_lock lock(waiter->mutex);
    // The host's loop owns the window; this thread only waits for its end.
    waiter->cv.wait(lock, [&] { return waiter->done; });
}

} // namespace sdkgui
