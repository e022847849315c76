// A long operation's progress without a window: the task runs on a worker thread while the
// caller waits, in its controller's loop when the caller owns the controller; the step texts are
// kept in order.
#pragma once

#include "tavrin/task.h"

#include <mutex>
#include <string>
#include <vector>

namespace tavrin {

class HeadlessController;

class HeadlessProgress : public IProgress {
public:
    // Without a controller the caller just waits for the worker.
    explicit HeadlessProgress(HeadlessController* owner = nullptr) : owner_(owner) {}

    // Always 1: the task has ended.
    int RunTask(Task& task) override;
    void SetTitle(const PvString& title) override;
    // Any thread; waits 50 ms on the clock afterwards, as the window does.
    void SetStatus(const PvString& text) override;
    void SetStatusAndPause(const PvString& text) override;

    std::string Title() const;
    std::vector<std::string> Steps() const;

private:
    HeadlessController* owner_;
    mutable std::mutex mutex_;
    std::string title_ = "Progress Dialog";
    std::vector<std::string> steps_;
};

} // namespace tavrin
