// The headless controller and progress: where each kind of notification runs, and a task's run
// on a worker while the owner keeps answering. Step pauses run on the virtual clock.
#include "platform/clock.h"
#include "tavrin_headless/headless_controller.h"
#include "tavrin_headless/headless_progress.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace tavrin;

namespace {

// QCoreApplication keeps references to argc and argv rather than copies, so they live at namespace
// scope and outlast the application built from them.
int argc = 1;
char arg0[] = "tavrin_headless_tests";
char* argv[] = {arg0, nullptr};

// One call of the handler, with the thread it ran on: that thread is how the tests tell a direct
// call from one that went through the owner's queue.
struct Received {
    std::uint32_t message;
    std::intptr_t wparam, lparam;
    std::thread::id thread;
};

class HeadlessTest : public ::testing::Test {
protected:
    // The handler may run on the owner's thread or on a sender's, hence the lock around the list.
    // The list and its mutex are destroyed before controller_, which is fine because the
    // controller's destructor drops queued messages without calling the handler.
    HeadlessTest() {
        controller_.SetHandler([this](std::uint32_t m, std::intptr_t w, std::intptr_t l) {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back({m, w, l, std::this_thread::get_id()});
        });
    }
    // Returns a copy made under the lock, so a test can index it while another thread still adds
    // to the list.
    std::vector<Received> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    std::size_t count() { return received().size(); }

    const std::thread::id owner_ = std::this_thread::get_id();
    HeadlessController controller_;
    std::mutex mutex_;
    std::vector<Received> received_;
};

TEST_F(HeadlessTest, OnTheOwnerThreadPostWaitsForTheLoopSendAndDeliverAreDirect) {
    controller_.PostNotification(WM_REFRESH_SOURCES, 0, 5);
    controller_.SendNotification(WM_REFRESH_ACQ_MODES, 0, 0);
    controller_.DeliverNotification(WM_DEVICE_STATE, 1, 0);
    // Only the send and the deliver have reached the handler; the first post is still in the
    // queue.
    ASSERT_EQ(count(), 2u);
    controller_.PostNotification(WM_REFRESH_ACQ_MODE, 1, 0);
    controller_.ProcessPending();
    const auto r = received();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].message, WM_REFRESH_ACQ_MODES);
    EXPECT_EQ(r[1].message, WM_DEVICE_STATE);
    EXPECT_EQ(r[1].wparam, 1);
    // Posted ones in their order.
    EXPECT_EQ(r[2].message, WM_REFRESH_SOURCES);
    EXPECT_EQ(r[2].lparam, 5);
    EXPECT_EQ(r[3].message, WM_REFRESH_ACQ_MODE);
    for (const auto& m : r)
        EXPECT_EQ(m.thread, owner_);
}

TEST_F(HeadlessTest, FromAnotherThreadPostAndDeliverAreQueuedForTheOwner) {
    std::thread([&] {
        controller_.PostNotification(WM_LINK_LOST, 0, 0);
        controller_.DeliverNotification(WM_LINK_RESTORED, 0, 0);
    }).join();
    EXPECT_EQ(count(), 0u);
    // RunUntil handles the queue before it first asks the condition, so both messages are already
    // counted at the first ask.
    controller_.RunUntil([&] { return count() == 2; });
    const auto r = received();
    EXPECT_EQ(r[0].message, WM_LINK_LOST);
    EXPECT_EQ(r[1].message, WM_LINK_RESTORED);
    EXPECT_EQ(r[0].thread, owner_);
    EXPECT_EQ(r[1].thread, owner_);
}

TEST_F(HeadlessTest, SendFromAnotherThreadReturnsOnceTheOwnerHandledIt) {
    std::atomic<bool> returned{false};
    // Not atomic: the sender writes it before it ends, and the test reads it only after the join.
    std::size_t seen_by_sender = 0;
    std::thread sender;
    // Started from inside the loop: a send before it would be a direct call.
    controller_.RunUntil([&] {
        // The loop asks this condition again and again; joinable() lets only the first ask start
        // the thread.
        if (!sender.joinable()) {
            sender = std::thread([&] {
                controller_.SendNotification(WM_REFRESH_SOURCES, 0, -1);
                // Counted straight after the send returns: 1 here means the handler had finished
                // before the sender went on.
                seen_by_sender = count();
                returned = true;
            });
        }
        return returned.load();
    });
    sender.join();
    EXPECT_EQ(seen_by_sender, 1u);
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(received()[0].thread, owner_);
}

TEST_F(HeadlessTest, SendWhileTheOwnerRunsNoLoopIsADirectCallOnTheSender) {
    std::thread::id sender_id;
    std::thread sender([&] {
        sender_id = std::this_thread::get_id();
        // The loop depth is 0, so the controller calls the handler right here instead of queuing
        // the message and waiting.
        controller_.SendNotification(WM_REFRESH_ACQ_MODE, 0, 0);
    });
    sender.join(); // returns although the owner never pumps
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(received()[0].thread, sender_id);
}

// A task that runs given steps on the worker.
class StepsTask : public Task {
public:
    explicit StepsTask(std::function<void(IProgress&)> body)
        : Task(nullptr), body_(std::move(body)) {}
    void Execute() override {
        worker = std::this_thread::get_id();
        // Kept because the task's own progress pointer is null again once the run is over, as the
        // test below checks.
        seen = progress;
        body_(*progress);
        result = PvResult(PvResult::Code::OK);
    }
    std::thread::id worker;
    IProgress* seen = nullptr;

private:
    std::function<void(IProgress&)> body_;
};

TEST_F(HeadlessTest, ProgressRunsTheTaskOnAWorkerWhileTheOwnerAnswersItsSends) {
    platform::clock::VirtualClockScope clock(1000);
    std::unique_ptr<IProgress> progress(controller_.CreateProgressDlg());
    progress->SetTitle("Connection Progress");
    StepsTask task([&](IProgress& p) {
        p.SetStatus("Connecting device...");
        // RunTask starts the worker from inside the owner's loop, so this send is queued and the
        // worker blocks until the owner has handled it.
        controller_.SendNotification(WM_REFRESH_ACQ_MODES, 0, 0);
        p.SetStatusAndPause("Defaulting to channel 0.");
    });
    EXPECT_EQ(progress->RunTask(task), 1);
    EXPECT_NE(task.worker, owner_);
    EXPECT_EQ(task.seen, progress.get());
    EXPECT_EQ(task.progress, nullptr);
    EXPECT_TRUE(task.result.IsOK());
    // SetStatus sleeps 50 ms, and SetStatusAndPause calls SetStatus and then sleeps 3000 ms more,
    // so the clock ends at 4100. The owner's waits in its loop use real time and add nothing.
    EXPECT_EQ(clock.now(), 1000u + 50u + 50u + 3000u);
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(received()[0].thread, owner_);

    auto* headless = dynamic_cast<HeadlessProgress*>(progress.get());
    ASSERT_NE(headless, nullptr);
    const std::vector<std::string> steps = {"Connecting device...", "Defaulting to channel 0."};
    EXPECT_EQ(headless->Steps(), steps);
    const auto runs = controller_.ProgressRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].title, "Connection Progress");
    EXPECT_EQ(runs[0].steps, steps);
    // This is RunTask's fixed return value, not the task's own result.
    EXPECT_EQ(runs[0].result, 1);
}

TEST_F(HeadlessTest, WhileATaskRunsTheApplicationsEventsGoOn) {
    // Built on the owner's thread, which makes it the application's thread, so each round of the
    // owner's loop also processes Qt's events.
    QCoreApplication app(argc, argv);
    HeadlessProgress progress(&controller_);
    std::atomic<bool> handled{false};
    StepsTask task([&](IProgress&) {
        QMetaObject::invokeMethod(
            &app, [&] { handled = true; }, Qt::QueuedConnection);
        // Holds the task open until the queued call has run on the owner's thread. The task can
        // therefore end only if Qt's events are handled during the run; otherwise the test hangs
        // here.
        while (!handled)
            std::this_thread::yield();
    });
    EXPECT_EQ(progress.RunTask(task), 1);
    EXPECT_TRUE(handled);
    EXPECT_EQ(progress.Title(), "Progress Dialog");
    EXPECT_TRUE(progress.Steps().empty());
}

// With no controller, RunTask starts the worker at once and blocks in join, without running a loop
// or recording a run.
TEST_F(HeadlessTest, ProgressWithoutAControllerJustWaits) {
    HeadlessProgress progress;
    StepsTask task([](IProgress& p) { p.SetStatus("Closing stream..."); });
    platform::clock::VirtualClockScope clock;
    EXPECT_EQ(progress.RunTask(task), 1);
    EXPECT_NE(task.worker, owner_);
    EXPECT_EQ(progress.Steps(), std::vector<std::string>{"Closing stream..."});
}

} // namespace
