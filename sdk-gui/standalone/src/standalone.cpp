/*
 * Shows a window through a blocking call, on one of two paths chosen by the thread the
 * QApplication lives on. On the calling thread, where one is made if none exists, a nested event
 * loop is published in the shared State so that quit() can end it. With an application on another
 * thread, open and finish are sent there while the caller sleeps on a condition variable.
 */
#include "sdkgui/standalone.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace sdkgui {

struct StandaloneRun::State {
    std::string name;
    // QApplication keeps references to argc and argv, so they live here, declared before app,
    // which is therefore destroyed first.
    int argc = 1;
    std::string argv0;
    char* argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app;
    std::mutex mutex;
    QPointer<QEventLoop> loop;
    bool quitEarly = false;
    bool waiting = false; // a caller on another thread than the host's loop waits for quit()
    std::condition_variable cv;
    std::atomic<bool> running{false};
};

namespace {

void runLoop(const std::shared_ptr<StandaloneRun::State>& s, const std::function<void()>& open,
             const std::function<void()>& finish) {
    QEventLoop loop;
    // Must precede open(): quit() records no early request while this is false.
    s->running = true;
    open();
    bool quitAtOnce = false;
    {
        std::lock_guard lock(s->mutex);
        s->loop = &loop;
        quitAtOnce = s->quitEarly;
    }
    if (!quitAtOnce)
        loop.exec();
    {
        std::lock_guard lock(s->mutex);
        s->loop = nullptr;
        s->quitEarly = false;
    }
    // Windows closed in the loop go before the call returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (finish)
        finish();
    s->running = false;
}

} // namespace

StandaloneRun::StandaloneRun(std::string applicationName) : state_(std::make_shared<State>()) {
    state_->name = std::move(applicationName);
}

StandaloneRun::~StandaloneRun() {
    quit();
    state_->app.reset();
}

void StandaloneRun::run(const std::function<void()>& open, const std::function<void()>& finish) {
    auto s = state_;
    {
        std::lock_guard lock(s->mutex);
        // A quit() called from the last run's finish leaves this set, which would end the new run
        // at once.
        s->quitEarly = false;
    }
    QCoreApplication* existing = QCoreApplication::instance();
    if (existing != nullptr && existing->thread() != QThread::currentThread()) {
        // The host's loop serves the window; this thread only waits for quit().
        s->running = true;
        QMetaObject::invokeMethod(existing, open, Qt::BlockingQueuedConnection);
        {
            std::unique_lock lock(s->mutex);
            s->waiting = true;
            // No loop is published on this path, so quit() sets quitEarly instead; one made during
            // open lets the wait pass without sleeping.
            s->cv.wait(lock, [&] { return s->quitEarly; });
            s->waiting = false;
            s->quitEarly = false;
        }
        if (finish)
            QMetaObject::invokeMethod(existing, finish, Qt::BlockingQueuedConnection);
        s->running = false;
        return;
    }
    if (existing == nullptr) {
        s->argv0 = s->name;
        s->argv[0] = s->argv0.data();
        s->argc = 1;
        s->app = std::make_unique<QApplication>(s->argc, s->argv);
        s->app->setQuitOnLastWindowClosed(false);
    }
    runLoop(s, open, finish);
}

void StandaloneRun::quit() {
    std::lock_guard lock(state_->mutex);
    // Queued, so the loop ends on its own thread and a quit posted just before exec() is still
    // delivered once it runs.
    if (QEventLoop* loop = state_->loop.data())
        QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection);
    else if (state_->running)
        state_->quitEarly = true;
    state_->cv.notify_all();
}

bool StandaloneRun::running() const {
    return state_->running;
}

} // namespace sdkgui
