// The main window's side of the player without a window: the thread that builds the controller
// owns it, and the player's notifications reach a handler that the owner installs. Posted
// messages wait in a queue until the owner runs its loop (RunUntil, ProcessPending); a long
// operation's progress runs the task on a worker while the owner's loop goes on.
#pragma once

#include "tavrin/player_controller.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrin {

class HeadlessController : public IPlayerController {
public:
    using Handler =
        std::function<void(std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam)>;
    // One finished run of a progress the controller created.
    struct ProgressRun {
        std::string title;
        std::vector<std::string> steps;
        int result = 0;
    };

    HeadlessController();
    // Messages still queued are dropped; no other thread may be sending by then.
    ~HeadlessController() override;

    void SetHandler(Handler handler);

    void PostNotification(std::uint32_t message, std::intptr_t wparam,
                          std::intptr_t lparam) override;
    // On the owner thread a direct call. From another thread it waits until the owner's loop
    // has handled the message. While the owner runs no loop such a send would never be
    // answered: the handler then runs on the sending thread, under the lock that keeps it from
    // running beside the owner's own handling.
    void SendNotification(std::uint32_t message, std::intptr_t wparam,
                          std::intptr_t lparam) override;
    void DeliverNotification(std::uint32_t message, std::intptr_t wparam,
                             std::intptr_t lparam) override;
    IProgress* CreateProgressDlg() override;
    void StartStatusTimer() override;
    void StopStatusTimer() override;

    bool IsOwnerThread() const { return std::this_thread::get_id() == owner_; }
    bool IsStatusTimerRunning() const;
    std::vector<ProgressRun> ProgressRuns() const;

    // The owner's loop, on the owner thread only: handles queued messages, and Qt's events when
    // this is the application's thread, until `done` holds; `done` is first asked inside the
    // loop, after one round of handling. Messages sent while it ran are answered before it
    // returns.
    void RunUntil(const std::function<bool()>& done);
    // Handles what is queued now and returns.
    void ProcessPending();

    // For the controller's progress: a worker's end ends the owner's wait at once.
    void Wake();
    void AddProgressRun(ProgressRun run);

private:
    struct Message {
        std::uint32_t message;
        std::intptr_t wparam, lparam;
        bool sent = false;
        bool handled = false;
    };
    void Call(std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam);
    void HandleQueued();

    const std::thread::id owner_;
    std::recursive_mutex handlerLock_;
    Handler handler_;

    mutable std::mutex mutex_; // the queue, loop depth, wake count, timer state and runs
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Message>> queue_;
    int loopDepth_ = 0;
    std::uint64_t wakes_ = 0;
    bool statusTimer_ = false;
    std::vector<ProgressRun> runs_;
};

} // namespace tavrin
