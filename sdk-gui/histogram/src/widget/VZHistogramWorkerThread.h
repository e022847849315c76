// The counting engine of the histogram window; lives on a thread of its own and counts one
// hand-over per process() call.
#pragma once

#include "histogram_counting.h"

#include <QMetaType>
#include <QObject>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>

Q_DECLARE_METATYPE(HistogramStatistics)

class VZHistogramWorkerThread : public QObject {
    Q_OBJECT
public:
    // Image thread. The hand-over is copied at the start of the next run, so a late hand-over
    // cannot change a run that is counting; `owner` is kept until the run that counts it ends.
    void handOver(const HistogramInput& input, std::shared_ptr<void> owner);
    bool isBusy() const { return busy_.load(); }

public slots:
    void process();

signals:
    void setSerie(int iSerie, QVector<double> xc, QVector<double> yc, double maxLevel,
                  HistogramStatistics statistics);
    void processNextFrame();
    void finished();

private:
    void emitCurve(int serie, const std::uint32_t* bins, std::uint32_t n);

    std::mutex mutex_;
    HistogramInput input_;
    std::shared_ptr<void> owner_;
    QVector<double> x_, y_;
    std::atomic<bool> busy_{false};
};
