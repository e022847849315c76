// The headless controller: calls from other threads queued for the owner's loop, the status timer,
// progress windows recorded, and the loop that runs until a condition holds.
#include "tavrin_headless/headless_controller.h"

#include "tavrin_headless/headless_progress.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace tavrin {

namespace {

// How often the owner's idle loop looks at Qt's events, which other threads post to Qt directly
// and not through this controller. A cadence, not a time-out: real time, not the clock's.
constexpr std::chrono::milliseconds kQtEventCadence(5);

bool IsApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->thread() == QThread::currentThread();
}

} // namespace

HeadlessController::HeadlessController() : owner_(std::this_thread::get_id()) {}

HeadlessController::~HeadlessController() = default;

void HeadlessController::SetHandler(Handler handler) {
    std::lock_guard<std::recursive_mutex> lock(handlerLock_);
    handler_ = std::move(handler);
}

void HeadlessController::Call(std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam) {
    // The handler runs outside the lock: it calls into the player and its devices, which take
    // their own locks and may notify this controller from under them.
    Handler handler;
    {
        std::lock_guard<std::recursive_mutex> lock(handlerLock_);
        handler = handler_;
    }
    if (handler)
        handler(message, wparam, lparam);
}

void HeadlessController::PostNotification(std::uint32_t message, std::intptr_t wparam,
                                          std::intptr_t lparam) {
    auto queued = std::make_shared<Message>(Message{message, wparam, lparam});
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(queued));
    }
    changed_.notify_all();
}

void HeadlessController::SendNotification(std::uint32_t message, std::intptr_t wparam,
                                          std::intptr_t lparam) {
    if (IsOwnerThread()) {
        Call(message, wparam, lparam);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (loopDepth_ == 0) {
        lock.unlock();
        Call(message, wparam, lparam);
        return;
    }
    // Queued while the loop runs: the owner answers it before it leaves the loop.
    auto sent = std::make_shared<Message>(Message{message, wparam, lparam, true});
    queue_.push_back(sent);
    changed_.notify_all();
    changed_.wait(lock, [&] { return sent->handled; });
}

void HeadlessController::DeliverNotification(std::uint32_t message, std::intptr_t wparam,
                                             std::intptr_t lparam) {
    if (IsOwnerThread())
        Call(message, wparam, lparam);
    else
        PostNotification(message, wparam, lparam);
}

IProgress* HeadlessController::CreateProgressDlg() {
    return new HeadlessProgress(this);
}

void HeadlessController::StartStatusTimer() {
    std::lock_guard<std::mutex> lock(mutex_);
    statusTimer_ = true;
}

void HeadlessController::StopStatusTimer() {
    std::lock_guard<std::mutex> lock(mutex_);
    statusTimer_ = false;
}

bool HeadlessController::IsStatusTimerRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statusTimer_;
}

std::vector<HeadlessController::ProgressRun> HeadlessController::ProgressRuns() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return runs_;
}

void HeadlessController::AddProgressRun(ProgressRun run) {
    std::lock_guard<std::mutex> lock(mutex_);
    runs_.push_back(std::move(run));
}

void HeadlessController::Wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++wakes_;
    }
    changed_.notify_all();
}

void HeadlessController::HandleQueued() {
    for (;;) {
        std::shared_ptr<Message> next;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty())
                return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        Call(next->message, next->wparam, next->lparam);
        if (next->sent) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                next->handled = true;
            }
            changed_.notify_all();
        }
    }
}

void HeadlessController::ProcessPending() {
    HandleQueued();
    if (IsApplicationThread())
        QCoreApplication::processEvents();
}

void HeadlessController::RunUntil(const std::function<bool()>& done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++loopDepth_;
    }
    for (;;) {
        ProcessPending();
        if (done())
            break;
        std::unique_lock<std::mutex> lock(mutex_);
        const std::uint64_t wakes = wakes_;
        changed_.wait_for(lock, kQtEventCadence,
                          [&] { return !queue_.empty() || wakes_ != wakes; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --loopDepth_;
    }
    // Sends queued before the depth went down would otherwise wait for the next loop.
    HandleQueued();
}

} // namespace tavrin
