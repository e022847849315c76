// The render worker: takes the newest queued image to the GUI and reports rates, losses and errors.
#include "render_worker.h"

#include "device_text.h"
#include "grab_statistics.h"
#include "render_stop_latch.h"

#include "platform/clock.h"
#include "platform/debuglog.h"

#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace vzviewer {

namespace {
constexpr std::uint64_t kGuiReportTimeoutMs = 10000;
// Whether a result code is an image wait that timed out: the GigE Vision image time-out's group,
// with the transport's own status in the low bits, or a USB3 Vision image fetch that failed by
// a time-out of its own.
bool isImageTimeout(int code) {
    const auto c = static_cast<std::uint32_t>(code);
    const std::uint32_t group = c & 0xFFFF0000u, status = c & 0xFFFFu;
    return group == 0x81010000u ||
           (group == 0x90120000u && (status == 0xC008u || status == 0xC018u));
}
constexpr std::uint64_t kStatisticsIntervalMs = 1000;
// How long the loop sleeps on an empty queue at the most: the device's word ends it sooner.
constexpr std::uint64_t kIdleWaitMs = 1000;

// Below normal, as far as the process may lower its own threads.
void lowerThreadPriority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
}

} // namespace

RenderWorkerThread::RenderWorkerThread(ICameraDevice* device, bool showAllImages,
                                       bool showLostFrames, std::uint16_t fpsLimit,
                                       bool showImageTimeout, bool histogramShown)
    : showLostFrames_(showLostFrames), showAllImages_(showAllImages), fpsLimit_(fpsLimit),
      histogramShown_(histogramShown),
      minDisplayInterval_(showAllImages || fpsLimit == 0 ? 0 : static_cast<int>(1000.0 / fpsLimit)),
      showImageTimeout_(showImageTimeout), device_(device) {}

RenderWorkerThread::~RenderWorkerThread() = default;

void RenderWorkerThread::setStopLatch(std::shared_ptr<RenderStopLatch> latch) {
    stopLatch_ = std::move(latch);
}

QImage RenderWorkerThread::toImage(const VZCameraBuffer& buffer) {
    const int w = static_cast<int>(buffer.width), h = static_cast<int>(buffer.height);
    if (buffer.data == nullptr || w <= 0 || h <= 0)
        return {};
    // Colour goes to 32-bit RGB in the one copy the image needs, so that the view's pixmap can
    // share it instead of converting again.
    if (buffer.isColor)
        return QImage(buffer.data, w, h, w * 3, QImage::Format_RGB888)
            .convertToFormat(QImage::Format_RGB32);
    return QImage(buffer.data, w, h, w, QImage::Format_Grayscale8).copy();
}

void RenderWorkerThread::process() {
    running_ = true;
    std::thread loop([this] { renderLoop(); });
    loop.join();
    if (stopLatch_)
        stopLatch_->signal();
    emit stopRender();
    emit finished();
}

bool RenderWorkerThread::useHistogramBuffer(VZCameraBuffer* buffer,
                                            const std::function<void(VZCameraBuffer*)>& use) {
    std::lock_guard lock(syncMutex_);
    if (buffer == nullptr || buffer != pendingHistogram_)
        return false;
    use(buffer);
    return true;
}

void RenderWorkerThread::onImageDisplayed() {
    if (running_)
        wake(imageShown_);
}

void RenderWorkerThread::onHistogramDisplayed() {
    if (running_)
        wake(histogramDrawn_);
}

void RenderWorkerThread::wake(bool& flag) {
    std::lock_guard lock(syncMutex_);
    flag = true;
    waitState_ = WaitNone;
    syncCv_.notify_all();
}

void RenderWorkerThread::requestStop() {
    std::lock_guard lock(syncMutex_);
    running_ = false;
    histogramShown_ = false;
    waitState_ = WaitNone;
    syncCv_.notify_all();
}

void RenderWorkerThread::setHistogramShown(bool shown) {
    std::lock_guard lock(syncMutex_);
    histogramShown_ = shown;
    if (!shown)
        syncCv_.notify_all();
}

void RenderWorkerThread::waitFor(bool& flag, WaitState state, std::uint64_t timeoutMs) {
    std::unique_lock lock(syncMutex_);
    waitState_ = state;
    platform::clock::wait_for(lock, syncCv_, timeoutMs, [&] {
        return flag || !running_ || (state == WaitHistogram && !histogramShown_);
    });
    flag = false;
    waitState_ = WaitNone;
}

std::uint64_t RenderWorkerThread::queueSignals() {
    std::lock_guard lock(syncMutex_);
    return queueSignals_;
}

void RenderWorkerThread::waitForQueue(std::uint64_t seen, bool counted, std::uint64_t timeoutMs) {
    std::unique_lock lock(syncMutex_);
    platform::clock::wait_for(lock, syncCv_, timeoutMs,
                              [&] { return queueSignals_ != seen || (!running_ && !counted); });
}

void RenderWorkerThread::reportGrabError() {
    const int code = device_->getLastError();
    if (code == 0)
        return;
    if (isImageTimeout(code)) {
        if (showImageTimeout_ && !waitTold_)
            emit waitingForImages(
                "[Wait] - No image within the time-out: the camera may be waiting for its trigger");
        waitTold_ = true;
        return;
    }
    const DeviceErrorText text = describeError(*device_, code);
    emit error("[Error] - " + text.description + " (" + text.name + ")");
}

void RenderWorkerThread::pauseAndCount(std::uint64_t now, std::uint64_t& lastFrameTime,
                                       std::uint64_t& lastStatisticsTime) {
    // Measured from the last image handed over, so two images are never closer than the limit.
    if (minDisplayInterval_ != 0 &&
        now - lastFrameTime < static_cast<std::uint64_t>(minDisplayInterval_))
        waitFor(pauseEnded_, WaitPause, minDisplayInterval_ - (now - lastFrameTime));
    if (now - lastStatisticsTime >= kStatisticsIntervalMs) {
        std::uint64_t total = 0;
        device_->getTotalFrames(total);
        updateStatistics(lastStatisticsTime, now, total);
    }
}

void RenderWorkerThread::renderLoop() {
    lowerThreadPriority();
    framesSinceStatistics_ = 0;
    framesFetched_ = 0;
    lastLostFrames_ = 0;
    waitTold_ = false;
    std::uint64_t lastStatisticsTime = platform::clock::now_ms();
    std::uint64_t lastFrameTime = lastStatisticsTime;
    waitState_ = WaitNone;
    // The device says when a frame is queued or the run ends: the loop sleeps until then.
    const int listener = device_->addImageListener([this] {
        std::lock_guard lock(syncMutex_);
        ++queueSignals_;
        syncCv_.notify_all();
    });
    std::uint64_t frameCount = 0;
    for (;;) {
        if (device_->isGrabbing() == 0 && device_->getQueueLength() == 0)
            break;
        frameCount = 0;
        device_->getAcquisitionFrameCount(frameCount);
        if (frameCount != 0) {
            if (static_cast<std::uint64_t>(framesFetched_) >= frameCount)
                break;
        } else if (!running_) {
            break;
        }
        if (device_->isGrabbing() != 0)
            reportGrabError();

        // Taken before the fetch: a frame queued after it ends the wait below.
        const std::uint64_t signalsSeen = queueSignals();
        VZCameraBuffer display, histogram;
        const bool wantHistogram = histogramShown_;
        const int result = device_->getImage(&display, wantHistogram ? &histogram : nullptr);
        if (result == 0 && display.data != nullptr) {
            waitTold_ = false;
            ++framesSinceStatistics_;
            ++framesFetched_;
            if (showLostFrames_) {
                std::uint64_t lost = 0;
                if (device_->getLostFrames(lost) == 0 && lost != lastLostFrames_) {
                    emit lostFrames(static_cast<qlonglong>(lost));
                    lastLostFrames_ = lost;
                }
            }
            if (running_) {
                QImage image = toImage(display);
                {
                    std::lock_guard lock(syncMutex_);
                    imageShown_ = false;
                }
                lastFrameTime = platform::clock::now_ms();
                emit setImage(image);
                waitFor(imageShown_, WaitImage, kGuiReportTimeoutMs);
                if (histogramShown_ && histogram.data != nullptr && running_) {
                    {
                        std::lock_guard lock(syncMutex_);
                        histogramDrawn_ = false;
                        pendingHistogram_ = &histogram;
                    }
                    emit computeHistogram(&histogram);
                    waitFor(histogramDrawn_, WaitHistogram, kGuiReportTimeoutMs);
                    // A signal that comes through later finds the buffer gone.
                    std::lock_guard lock(syncMutex_);
                    pendingHistogram_ = nullptr;
                }
                pauseAndCount(platform::clock::now_ms(), lastFrameTime, lastStatisticsTime);
                waitState_ = WaitNone;
            }
            device_->removeImageFromQueue();
        } else {
            std::uint64_t waitMs = kIdleWaitMs;
            // Shown images are counted into a statistics line about once a second, and while
            // the camera grabs the line comes also when no image does: its rates then say so.
            if (framesSinceStatistics_ != 0 || device_->isGrabbing() != 0) {
                const std::uint64_t now = platform::clock::now_ms();
                pauseAndCount(now, lastFrameTime, lastStatisticsTime);
                const std::uint64_t since = platform::clock::now_ms() - lastStatisticsTime;
                waitMs = since < kStatisticsIntervalMs ? kStatisticsIntervalMs - since : 1;
            }
            waitForQueue(signalsSeen, frameCount != 0, waitMs);
        }
        delete[] display.data;
        delete[] histogram.data;
    }
    device_->removeImageListener(listener);
    if (frameCount != 0) {
        std::uint64_t total = 0;
        device_->getTotalFrames(total);
        updateStatistics(lastStatisticsTime, platform::clock::now_ms(), total);
    }
}

void RenderWorkerThread::updateStatistics(std::uint64_t& lastStatisticsTime, std::uint64_t now,
                                          std::uint64_t totalFrames) {
    if (device_->isConnected() == 0)
        return;
    grabFps_ = 0.0;
    double networkRate = 0.0;
    if (device_->getNetworkUsageRate(networkRate) != 0)
        platform::debug_output(lastErrorText(*device_).toStdString());
    if (device_->getFPS(grabFps_) != 0)
        platform::debug_output(lastErrorText(*device_).toStdString());
    if (grabFps_ == 0.0)
        platform::debug_output("Grab FPS is 0\n");
    const int rate = displayRate(framesSinceStatistics_, now - lastStatisticsTime, showAllImages_,
                                 fpsLimit_, grabFps_);
    emit showGrabStatistics(statisticsLine(grabFps_, totalFrames, networkRate, rate));
    framesSinceStatistics_ = 0;
    lastStatisticsTime = now;
}

} // namespace vzviewer
