// The display window: buffers converted on the caller's thread, painted scaled with their aspect
// kept, the overlay text, the target rate, and clearing.
#include "vazi/display_wnd.h"

#include "platform/clock.h"
#include "qtcall/qtcall.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

PvDisplayWnd::PvDisplayWnd(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 48);
}

PvDisplayWnd::~PvDisplayWnd() = default;

PvResult PvDisplayWnd::Display(const PvBuffer& buffer, bool) {
    const std::uint32_t fps = target_fps_;
    if (fps == 0)
        return {};
    int back;
    {
        std::lock_guard lock(mutex_);
        back = front_ == 0 ? 1 : 0;
    }
    // Only this thread writes the back image; painting reads the front one.
    PvResult r = converter_.Convert(&buffer, &images_[back]);
    if (!r.IsOK())
        return r;
    bool due;
    {
        std::lock_guard lock(mutex_);
        front_ = back;
        due = pacer_.due(static_cast<double>(platform::clock::now_ms()), fps);
    }
    if (due) {
        ++repaints_;
        // Our own hand-over, which the thread sanitizer can follow, rather than Qt's queue alone.
        vzqt::runOnThreadOf(
            this, [this] { update(); }, false);
    } else if (!deferred_.exchange(true)) {
        // An image that came between two repaints is painted a period later at the latest, so
        // that the last one of a stream is what the window shows.
        const int period_ms = static_cast<int>((1000 + fps - 1) / fps);
        vzqt::runOnThreadOf(
            this,
            [this, period_ms] {
                QTimer::singleShot(period_ms, this, [this] {
                    deferred_ = false;
                    ++repaints_;
                    update();
                });
            },
            false);
    }
    return {};
}

PvBuffer* PvDisplayWnd::GetInternalBuffer() {
    std::lock_guard lock(mutex_);
    return front_ < 0 ? nullptr : &images_[front_];
}

void PvDisplayWnd::SetTextOverlay(const PvString& text) {
    {
        std::lock_guard lock(mutex_);
        overlay_ = QString::fromUtf8(text.GetAscii());
    }
    vzqt::runOnThreadOf(
        this, [this] { update(); }, false);
}

PvString PvDisplayWnd::GetTextOverlay() const {
    std::lock_guard lock(mutex_);
    return overlay_.toStdString();
}

PvResult PvDisplayWnd::SetTargetFPS(std::uint32_t fps) {
    if (fps > 1000)
        return {PvResult::Code::INVALID_PARAMETER, "at most 1000 repaints per second"};
    target_fps_ = fps;
    return {};
}

void PvDisplayWnd::Clear() {
    {
        std::lock_guard lock(mutex_);
        front_ = -1;
        pacer_.reset();
    }
    vzqt::runOnThreadOf(
        this, [this] { update(); }, false);
}

void PvDisplayWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    std::lock_guard lock(mutex_);
    if (front_ >= 0) {
        const PvImage& img = *images_[front_].GetImage();
        const QImage frame(img.GetDataPointer(), static_cast<int>(img.GetWidth()),
                           static_cast<int>(img.GetHeight()), static_cast<int>(img.GetLineSize()),
                           QImage::Format_RGB32); // BGRa8 in memory is Qt's 0xAARRGGBB
        QSize fit = frame.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
        painter.drawImage(target, frame);
    }
    if (!overlay_.isEmpty()) {
        painter.setPen(Qt::yellow);
        painter.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop, overlay_);
    }
}
