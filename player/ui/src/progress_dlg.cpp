// The progress window: the worker thread, the spinner strip animated on a timer, the last step
// shown, and the window closed when the worker ends.
#include "tavrin_ui/progress_dlg.h"

#include "platform/clock.h"

#include <QLabel>
#include <QPainter>

#include <cmath>

namespace tavrin {

namespace {

constexpr QRgb kTransparent = 0xFFFFFF;

} // namespace

ProgressDlg::ProgressDlg(QWidget* parent)
    : TavrinDialog(parent, "Progress Dialog", 239, 73, nullptr) {
    // A caption without system menu or close button: the window cannot be dismissed.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    statusText_ = Add(new QLabel("Static", this), IDC_STATUS, 35, 13, 199, 33);
    statusText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statusText_->setWordWrap(true);
    timer_.setInterval(kTimerPeriodMs);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

ProgressDlg::~ProgressDlg() {
    StopWorker();
}

QImage ProgressDlg::AnimationStrip() {
    QImage strip(kFrameSize * kFrameCount, kFrameSize, QImage::Format_RGB32);
    strip.fill(kTransparent);
    QPainter p(&strip);
    p.setPen(Qt::NoPen);
    const double pi = std::acos(-1.0);
    for (int frame = 0; frame < kFrameCount; ++frame) {
        // Eight dots on a circle; the lit one walks clockwise with a fading tail.
        for (int dot = 0; dot < kFrameCount; ++dot) {
            const int age = (frame - dot + kFrameCount) % kFrameCount;
            const int grey = age == 0 ? 0x20 : age == 1 ? 0x70 : 0xC0;
            const double angle = 2 * pi * dot / kFrameCount - pi / 2;
            const int cx =
                frame * kFrameSize + 7 + static_cast<int>(std::lround(5 * std::cos(angle)));
            const int cy = 7 + static_cast<int>(std::lround(5 * std::sin(angle)));
            p.setBrush(QColor(grey, grey, grey));
            p.drawRect(cx - 1, cy - 1, 3, 3);
        }
    }
    return strip;
}

int ProgressDlg::RunTask(Task& task) {
    task_ = &task;
    task.progress = this;
    OnInitDialog();
    const int result = exec();
    task.progress = nullptr;
    task_ = nullptr;
    return result;
}

void ProgressDlg::SetTitle(const PvString& title) {
    title_ = QString::fromLocal8Bit(title.GetAscii());
}

void ProgressDlg::SetStatus(const PvString& text) {
    {
        std::lock_guard<std::mutex> lock(statusLock_);
        status_ = QString::fromLocal8Bit(text.GetAscii());
    }
    platform::clock::sleep_ms(50);
}

void ProgressDlg::SetStatusAndPause(const PvString& text) {
    SetStatus(text);
    platform::clock::sleep_ms(3000);
}

void ProgressDlg::OnInitDialog() {
    // Any white of the strip lets the button face show through.
    animation_ = AnimationStrip().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < animation_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(animation_.scanLine(y));
        for (int x = 0; x < animation_.width(); ++x)
            if ((line[x] & 0xFFFFFF) == kTransparent)
                line[x] = 0;
    }
    CopyStatus();
    workerEnded_ = false;
    worker_ = std::thread([this] {
        task_->Execute();
        workerEnded_ = true;
    });
    timer_.start();
    setWindowTitle(title_);
}

void ProgressDlg::OnTimer() {
    // As it was when the tick came: a worker that ends while the tick runs gets one more tick,
    // which draws the frame after the last one it saw.
    const bool ended = workerEnded_;
    shown_ = index_;
    index_ = (index_ + 1) & 7;
    update(kAnimationX, kAnimationY, kFrameSize, kFrameSize);
    CopyStatus();
    if (ended)
        done(1);
}

void ProgressDlg::CopyStatus() {
    std::lock_guard<std::mutex> lock(statusLock_);
    if (statusText_->text() != status_) {
        statusText_->setText(status_);
        ++statusWrites_;
    }
}

void ProgressDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (shown_ < 0)
        return;
    QPainter p(this);
    const QRect square(kAnimationX, kAnimationY, kFrameSize, kFrameSize);
    p.fillRect(square, palette().color(QPalette::Button));
    p.drawImage(square, animation_, QRect(shown_ * kFrameSize, 0, kFrameSize, kFrameSize));
}

void ProgressDlg::done(int result) {
    StopWorker();
    QDialog::done(result);
}

void ProgressDlg::StopWorker() {
    timer_.stop();
    if (worker_.joinable())
        worker_.join();
}

} // namespace tavrin
