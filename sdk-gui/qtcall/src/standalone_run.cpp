// A stand-alone run: an application of its own, a nested loop, or the window opened on the
// application's thread while the caller waits for quit.
#include "qtcall/qtcall.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vzqt {

struct StandaloneRun::State {
    std::string name;
    // argc and argv live as long as the application made from them.
    int argc = 1;
    std::string argv0;
    char* argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app;
    std::mutex mutex;
    QPointer<QObject> loop; // the running loop, or the application running its own
    // Set by a quit with no loop to end: before the loop starts, or while a caller on another
    // thread than the host's loop waits.
    bool quitEarly = false;
    std::condition_variable quitted;
    std::atomic<bool> running{false};
};

StandaloneRun::StandaloneRun(std::string applicationName) : state_(std::make_shared<State>()) {
    state_->name = std::move(applicationName);
}

StandaloneRun::~StandaloneRun() {
    quit();
    // An application that lives on while its loop runs must not be deleted under it; a run in
    // progress always ends before its object, since run() holds the caller.
    state_->app.reset();
}

void StandaloneRun::run(const std::function<void()>& open, const std::function<void()>& finish) {
    auto s = state_;
    {
        std::lock_guard lock(s->mutex);
        s->quitEarly = false;
    }
    QCoreApplication* existing = QCoreApplication::instance();
    if (existing != nullptr && existing != s->app.get()) {
        if (existing->thread() == QThread::currentThread())
            runLoop(s, open, finish);
        else
            waitOnHostLoop(s, existing, open, finish);
        return;
    }
    if (existing == nullptr) {
        s->app.reset();
        s->argv0 = s->name;
        s->argv[0] = s->argv0.data();
        s->argc = 1;
        s->app = std::make_unique<QApplication>(s->argc, s->argv);
    }
    runLoop(s, open, finish);
}

void StandaloneRun::waitOnHostLoop(const std::shared_ptr<State>& s, QCoreApplication* host,
                                   const std::function<void()>& open,
                                   const std::function<void()>& finish) {
    // No nested loop there: a window that stays open while the host's code on that thread goes
    // on (waiting on the host's loop, say) would otherwise hold it until the window closes.
    s->running = true;
    runOnThreadOf(host, open, true);
    {
        std::unique_lock lock(s->mutex);
        s->quitted.wait(lock, [&] { return s->quitEarly; });
        s->quitEarly = false;
    }
    if (finish)
        runOnThreadOf(host, finish, true);
    s->running = false;
}

void StandaloneRun::runLoop(const std::shared_ptr<State>& s, const std::function<void()>& open,
                            const std::function<void()>& finish) {
    // An application of our own runs its own loop, which also ends when its last window closes;
    // otherwise a nested loop on the application's thread.
    const bool own = s->app != nullptr && QCoreApplication::instance() == s->app.get();
    QEventLoop loop;
    s->running = true;
    open();
    bool quitAtOnce = false;
    {
        std::lock_guard lock(s->mutex);
        s->loop = own ? static_cast<QObject*>(s->app.get()) : &loop;
        quitAtOnce = s->quitEarly;
    }
    if (!quitAtOnce) {
        if (own)
            s->app->exec();
        else
            loop.exec();
    }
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

void StandaloneRun::quit() {
    std::lock_guard lock(state_->mutex);
    if (QObject* loop = state_->loop.data()) {
        if (auto* nested = qobject_cast<QEventLoop*>(loop))
            QMetaObject::invokeMethod(nested, "quit", Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(
                loop, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    } else if (state_->running)
        state_->quitEarly = true;
    state_->quitted.notify_all();
}

bool StandaloneRun::running() const {
    return state_->running;
}

QApplication* StandaloneRun::ownApplication() const {
    return state_->app.get();
}

} // namespace vzqt
