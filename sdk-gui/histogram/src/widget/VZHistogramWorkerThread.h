// The counting engine of the histogram window: a thread of its own that counts the newest
// hand-over each time one comes, and ends (joined) with the object or stop().
#pragma once

#include "histogram_counting.h"

#include <QMetaType>
#include <QObject>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

Q_DECLARE_METATYPE(HistogramStatistics)

class VZHistogramWorkerThread : public QObject {
    Q_OBJECT
public:
    VZHistogramWorkerThread();
    ~VZHistogramWorkerThread() override;

    // Image thread. The hand-over is copied at the start of the run it asks for, so a late
    // hand-over cannot change a run that is counting; `owner` is kept until that run ends.
    void handOver(const HistogramInput& input, std::shared_ptr<void> owner);
    // Ends the thread once the run in progress (if any) has ended; later hand-overs are dropped.
    void stop();
    bool isBusy() const { return busy_.load(); }

signals:
    void setSerie(int iSerie, QVector<double> xc, QVector<double> yc, double maxLevel,
                  HistogramStatistics statistics);
    void processNextFrame();

private:
    void loop();
    void process(const HistogramInput& in);
    void emitCurve(int serie, const std::uint32_t* bins, std::uint32_t n);

    std::mutex mutex_;
    std::condition_variable wake_;
    HistogramInput input_;
    std::shared_ptr<void> owner_;
    bool pending_ = false, stopping_ = false;
    std::atomic<bool> busy_{false};
    // The counting thread's own.
    QVector<double> x_, y_;
    std::thread thread_;
};
