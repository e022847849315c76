// The progress window under the offscreen platform, its tasks on the virtual clock so that the
// step pauses take no time; the window's own 50 ms ticks are real.
#include "platform/clock.h"
#include "tavrin_ui/progress_dlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace tavrin;

namespace {

int argc = 1;
char arg0[] = "tavrin_ui_progress_tests";
char* argv[] = {arg0, nullptr};
QApplication* app() {
    static QApplication* a = new QApplication(argc, argv);
    return a;
}

class FnTask : public Task {
public:
    explicit FnTask(std::function<void(IProgress&)> body) : Task(nullptr), body_(std::move(body)) {}
    void Execute() override {
        seen = progress;
        body_(*progress);
        result = PvResult(PvResult::Code::OK);
    }
    IProgress* seen = nullptr;

private:
    std::function<void(IProgress&)> body_;
};

// Polls from the worker until the window's next frame is `index`: the ticks before it have run.
void WaitForFrame(const ProgressDlg& dlg, int index) {
    while (dlg.FrameIndex() != index)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The application exists before the fixture's window.
struct WithApp {
    WithApp() { app(); }
};

class ProgressDlgTest : public ::testing::Test, private WithApp {
protected:
    QString StepText() const { return dlg_.Item<QLabel>(ProgressDlg::IDC_STATUS)->text(); }
    platform::clock::VirtualClockScope clock_{1000};
    ProgressDlg dlg_;
};

TEST_F(ProgressDlgTest, QuickTaskShowsOneTickAndEndsWithOk) {
    FnTask task([](IProgress&) {});
    EXPECT_EQ(dlg_.RunTask(task), 1);
    EXPECT_EQ(task.seen, &dlg_);
    EXPECT_EQ(task.progress, nullptr);
    EXPECT_TRUE(task.result.IsOK());
    EXPECT_EQ(dlg_.FrameIndex(), 1);
    // No step reported: the control's placeholder is cleared, nothing else written.
    EXPECT_EQ(StepText(), "");
    EXPECT_EQ(dlg_.windowTitle(), "Progress Dialog");
    EXPECT_EQ(dlg_.objectName(), "");
    EXPECT_FALSE(dlg_.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(dlg_.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(ProgressDlgTest, TitleAndStepsReachTheWindow) {
    dlg_.SetTitle("Connection Progress");
    dlg_.SetStatus("Connecting device...");
    int writes_before_repeat = -1;
    FnTask task([&](IProgress& progress) {
        WaitForFrame(dlg_, 2);
        EXPECT_EQ(StepText().toStdString(), "Connecting device...");
        progress.SetStatus("Opening stream...");
        WaitForFrame(dlg_, 4);
        writes_before_repeat = dlg_.StatusWrites();
        progress.SetStatus("Opening stream...");
        WaitForFrame(dlg_, 7);
        EXPECT_EQ(dlg_.StatusWrites(), writes_before_repeat);
        progress.SetStatus("Starting display thread...");
    });
    EXPECT_EQ(dlg_.RunTask(task), 1);
    EXPECT_EQ(dlg_.windowTitle(), "Connection Progress");
    // The last step shows before the window closes, written once more.
    EXPECT_EQ(StepText(), "Starting display thread...");
    EXPECT_EQ(dlg_.StatusWrites(), writes_before_repeat + 1);
}

TEST_F(ProgressDlgTest, StepsPauseOnTheClock) {
    const std::uint64_t start = clock_.now();
    dlg_.SetStatus("Setting stream destination...");
    EXPECT_EQ(clock_.now() - start, 50u);
    dlg_.SetStatusAndPause("Defaulting to channel 0.");
    EXPECT_EQ(clock_.now() - start, 50u + 50u + 3000u);
}

TEST_F(ProgressDlgTest, ClosingJoinsTheWorkerAndStopsTheTicks) {
    static std::atomic<bool> exited{false};
    struct AtExit {
        ~AtExit() {
            // Slow to leave: a window that did not wait would return first.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            exited = true;
        }
    };
    FnTask task([](IProgress&) {
        thread_local AtExit at_exit;
        (void)at_exit;
    });
    EXPECT_EQ(dlg_.RunTask(task), 1);
    EXPECT_TRUE(exited);
    const int index = dlg_.FrameIndex();
    QElapsedTimer spin;
    spin.start();
    while (spin.elapsed() < 3 * ProgressDlg::kTimerPeriodMs)
        QApplication::processEvents();
    EXPECT_EQ(dlg_.FrameIndex(), index);
}

TEST_F(ProgressDlgTest, TickDrawsTheFrameOverTheButtonFace) {
    // The worker ends once frames 0 to 2 were drawn; the closing tick draws frame 3.
    FnTask task([&](IProgress&) { WaitForFrame(dlg_, 3); });
    EXPECT_EQ(dlg_.RunTask(task), 1);
    EXPECT_EQ(dlg_.FrameIndex(), 4);
    const QImage shot = dlg_.grab().toImage();
    const QImage strip = ProgressDlg::AnimationStrip();
    const QRgb face = dlg_.palette().color(QPalette::Button).rgb();
    int drawn = 0, differs_from_first = 0;
    for (int y = 0; y < ProgressDlg::kFrameSize; ++y) {
        for (int x = 0; x < ProgressDlg::kFrameSize; ++x) {
            const QRgb frame = strip.pixel(3 * ProgressDlg::kFrameSize + x, y) & 0xFFFFFF;
            const QRgb expected = frame == 0xFFFFFF ? face : frame;
            const QRgb got = shot.pixel(ProgressDlg::kAnimationX + x, ProgressDlg::kAnimationY + y);
            ASSERT_EQ(got & 0xFFFFFF, expected & 0xFFFFFF) << x << "," << y;
            drawn += frame != 0xFFFFFF;
            differs_from_first += frame != (strip.pixel(x, y) & 0xFFFFFF);
        }
    }
    EXPECT_GT(drawn, 0);
    EXPECT_GT(differs_from_first, 0);
    // Outside the square the window is not painted over.
    EXPECT_EQ(shot.pixel(ProgressDlg::kAnimationX - 1, ProgressDlg::kAnimationY) & 0xFFFFFF,
              dlg_.palette().color(QPalette::Window).rgb() & 0xFFFFFF);
}

} // namespace
