// Work handed to another object's thread through a posted event, ordered by one mutex, with the
// caller waiting when asked.
#include "qtcall/qtcall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace vzqt {
namespace {

// Orders every hand-over between the caller and the target thread: Qt's event queue orders them
// too, but with locks the thread sanitizer cannot see. Never destroyed, so that a thread still
// handing over work while the process exits finds it.
std::mutex& handoverMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

QEvent::Type runEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

struct Completion {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

// One piece of work, delivered as an event to an object on the target thread; its fields are
// written and read under the hand-over mutex only.
class Runner : public QObject {
public:
    void set(QObject* context, std::function<void()> work, std::shared_ptr<Completion> completion) {
        std::lock_guard lock(handoverMutex());
        context_ = context;
        work_ = std::move(work);
        completion_ = std::move(completion);
    }

    bool event(QEvent* event) override {
        std::function<void()> work;
        std::shared_ptr<Completion> completion;
        bool contextLives = false;
        {
            // The event itself was made by the caller too.
            std::lock_guard lock(handoverMutex());
            if (event->type() != runEventType())
                return QObject::event(event);
            work = std::move(work_);
            completion = std::move(completion_);
            contextLives = !context_.isNull();
        }
        if (work && contextLives)
            work();
        if (completion) {
            std::lock_guard lock(completion->mutex);
            completion->done = true;
            completion->cv.notify_all();
        }
        deleteLater();
        return true;
    }

private:
    QPointer<QObject> context_;
    std::function<void()> work_;
    std::shared_ptr<Completion> completion_;
};

} // namespace

void runOnThreadOf(QObject* context, std::function<void()> work, bool wait) {
    QThread* target = context->thread();
    if (target == QThread::currentThread()) {
        work();
        return;
    }
    auto completion = wait ? std::make_shared<Completion>() : nullptr;
    auto* event = new QEvent(runEventType());
    auto* runner = new Runner;
    runner->moveToThread(target);
    // Everything made above happens before the hand-over mutex is released here.
    runner->set(context, std::move(work), completion);
    QCoreApplication::postEvent(runner, event);
    if (completion) {
        std::unique_lock lock(completion->mutex);
        completion->cv.wait(lock, [&] { return completion->done; });
    }
}

} // namespace vzqt
