// The image queue's reader during a grab: takes the newest image, hands it to the GUI as a
// QImage and waits until the GUI has painted it (and the histogram has been drawn, when its window
// is open) before taking the next. It limits the display rate, reports lost frames, grab errors
// and, about once a second, a statistics line. A grab whose images stop coming (a camera waiting
// for its trigger) is told once as a wait, when image time-outs are to be shown, not as an error
// with each time-out; an image that comes ends the wait, so that the next one is told again.
//
// Threads: process() runs on the worker's QThread and runs the loop on a thread of its own; the
// notifications, requestStop and setHistogramShown come from the GUI thread, the device's word of
// a queued frame from its grab thread. A notification that comes before the loop begins to wait
// still ends that wait.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vzviewer {

class RenderStopLatch;

class RenderWorkerThread : public QObject {
    Q_OBJECT
public:
    RenderWorkerThread(ICameraDevice* device, bool showAllImages, bool showLostFrames,
                       std::uint16_t fpsLimit, bool showImageTimeout, bool histogramShown);
    ~RenderWorkerThread() override;

    void requestStop();
    void setHistogramShown(bool shown);
    // Signalled when the loop has ended, before stopRender.
    void setStopLatch(std::shared_ptr<RenderStopLatch> latch);
    // GUI thread: runs `use` on the buffer of a computeHistogram signal while the loop still
    // waits for it to be drawn; false (and `use` not run) once the loop has gone on without it.
    bool useHistogramBuffer(VZCameraBuffer* buffer,
                            const std::function<void(VZCameraBuffer*)>& use);

    // An image of the buffer that owns a copy of the pixels: 32-bit RGB for colour, else 8-bit
    // grey levels; null for a buffer without data.
    static QImage toImage(const VZCameraBuffer& buffer);

public slots:
    void process();
    void onImageDisplayed();
    void onHistogramDisplayed();

signals:
    void setImage(QImage image);
    void finished();
    void error(QString err);
    void stopRender();
    void lostFrames(qlonglong framesCounter);
    void showGrabStatistics(QString txt);
    void computeHistogram(VZCameraBuffer* buffer);
    // The grab waits for images: the text for the message pane.
    void waitingForImages(QString txt);

private:
    enum WaitState { WaitNone = 0, WaitImage = 1, WaitHistogram = 2, WaitPause = 3 };

    void renderLoop();
    void reportGrabError();
    void pauseAndCount(std::uint64_t now, std::uint64_t& lastFrameTime,
                       std::uint64_t& lastStatisticsTime);
    // Waits until `flag` is set or `timeoutMs` have passed; clears it.
    void waitFor(bool& flag, WaitState state, std::uint64_t timeoutMs);
    // The device's count of queued frames and run ends, as its listener told it.
    std::uint64_t queueSignals();
    // Waits until the device signals after `seen`, a stop ends an uncounted run, or
    // `timeoutMs` have passed.
    void waitForQueue(std::uint64_t seen, bool counted, std::uint64_t timeoutMs);
    void wake(bool& flag);
    void updateStatistics(std::uint64_t& lastStatisticsTime, std::uint64_t now,
                          std::uint64_t totalFrames);

    double grabFps_ = 0.0;
    const bool showLostFrames_;
    std::int64_t framesFetched_ = 0;
    std::uint32_t framesSinceStatistics_ = 0;
    std::atomic<bool> running_{false};
    const bool showAllImages_;
    const std::uint16_t fpsLimit_;
    std::atomic<bool> histogramShown_;
    std::atomic<int> waitState_{WaitNone};
    const int minDisplayInterval_;
    const bool showImageTimeout_;
    ICameraDevice* device_;
    std::uint64_t lastLostFrames_ = 0;
    // The wait for images has been told and no image has come since.
    bool waitTold_ = false;

    std::mutex syncMutex_;
    std::condition_variable syncCv_;
    bool imageShown_ = false, histogramDrawn_ = false, pauseEnded_ = false;
    std::uint64_t queueSignals_ = 0;
    // The loop's buffer of the computeHistogram signal it waits on, null when it waits on none.
    VZCameraBuffer* pendingHistogram_ = nullptr;
    std::shared_ptr<RenderStopLatch> stopLatch_;
};

} // namespace vzviewer

Q_DECLARE_METATYPE(VZCameraBuffer*)
