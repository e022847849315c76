// The modal progress window of a long player operation: the task runs on a worker thread while
// the window animates a small spinner and shows the step the task last reported. There is no
// cancel: the window closes by itself once the worker has ended.
#pragma once

#include "tavrin/player_controller.h"
#include "tavrin/task.h"
#include "tavrin_ui/dialog.h"

#include <QImage>
#include <QString>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>

class QLabel;

namespace tavrin {

class ProgressDlg : public TavrinDialog, public IProgress {
public:
    enum {
        IDD = 135,
        IDC_STATUS = 1047,
    };
    static constexpr int kTimerPeriodMs = 50;
    static constexpr int kFrameCount = 8;
    static constexpr int kFrameSize = 16;
    // Where the frame is drawn, in pixels of the client area.
    static constexpr int kAnimationX = 12;
    static constexpr int kAnimationY = 19;

    explicit ProgressDlg(QWidget* parent = nullptr);
    ~ProgressDlg() override;

    int RunTask(Task& task) override;
    void SetTitle(const PvString& title) override;
    // Any thread; waits 50 ms afterwards so that every step stays readable for a moment.
    void SetStatus(const PvString& text) override;
    void SetStatusAndPause(const PvString& text) override;

    // The eight 16 x 16 frames side by side, white where the background shows through.
    static QImage AnimationStrip();
    // The frame the next tick draws (0 to 7); any thread.
    int FrameIndex() const { return index_; }
    // How often the step text was written into its control.
    int StatusWrites() const { return statusWrites_; }

    void done(int result) override;
    // No cancel: Escape and the window's close request leave the task running.
    void reject() override {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnInitDialog();
    void OnTimer();
    void CopyStatus();
    void StopWorker();

    QLabel* statusText_;
    QImage animation_;
    QTimer timer_;
    std::atomic<int> index_{0};
    int shown_ = -1; // the frame the last tick drew; -1 before the first
    std::atomic<int> statusWrites_{0};
    QString title_ = "Progress Dialog";
    QString status_;
    std::mutex statusLock_;
    Task* task_ = nullptr;
    std::thread worker_;
    std::atomic<bool> workerEnded_{false};
};

} // namespace tavrin
