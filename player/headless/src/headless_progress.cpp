// The headless progress: the title and the step texts kept in order for the caller.
#include "tavrin_headless/headless_progress.h"

#include "platform/clock.h"
#include "tavrin_headless/headless_controller.h"

#include <atomic>
#include <thread>

namespace tavrin {

int HeadlessProgress::RunTask(Task& task) {
    std::atomic<bool> ended{false};
    std::thread worker;
    const auto start = [&] {
        worker = std::thread([&] {
            Task::Run(task, this);
            ended = true;
            if (owner_ != nullptr)
                owner_->Wake();
        });
    };
    // The owner keeps answering the task's sends while it waits, as a modal window's loop does.
    // The worker starts from inside the loop, so that its first send already finds it running.
    if (owner_ != nullptr && owner_->IsOwnerThread()) {
        owner_->RunUntil([&] {
            if (!worker.joinable())
                start();
            return ended.load();
        });
    } else {
        start();
    }
    worker.join();
    if (owner_ != nullptr)
        owner_->AddProgressRun({Title(), Steps(), 1});
    return 1;
}

void HeadlessProgress::SetTitle(const PvString& title) {
    std::lock_guard<std::mutex> lock(mutex_);
    title_ = title.str();
}

void HeadlessProgress::SetStatus(const PvString& text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        steps_.push_back(text.str());
    }
    platform::clock::sleep_ms(50);
}

void HeadlessProgress::SetStatusAndPause(const PvString& text) {
    SetStatus(text);
    platform::clock::sleep_ms(3000);
}

std::string HeadlessProgress::Title() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return title_;
}

std::vector<std::string> HeadlessProgress::Steps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
}

} // namespace tavrin
