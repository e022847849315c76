// Owns the histogram window, its refresh timer and the counting worker.
#pragma once

#include "VZHistogramDialog.h"
#include "VZHistogramWidget/IEventHistogram.h"
#include "VZHistogramWorkerThread.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

class VZHistogramWidget : public QObject {
    Q_OBJECT
public:
    VZHistogramWidget(IEventHistogram* sink, std::uint32_t binCount);
    ~VZHistogramWidget() override;

    // Window thread: worker, thread and window; the window owned by `owner` and opened over it
    // (null: centred on the screen), its frame on the screen.
    void start(QWidget* owner = nullptr);
    // Image thread: one run of the worker; a new bin count resets the axes on the window thread
    // first.
    void handOver(const HistogramInput& input, std::shared_ptr<void> owner);
    // Window thread: ends the worker and closes the window without a closed event.
    void closeByProgram();

    VZHistogramDialog* dialog() const { return dialog_.data(); }
    std::uint32_t binCount() const { return binCount_.load(); }

public slots:
    void OnSetSerie(int iSerie, QVector<double> xc, QVector<double> yc, double maxLevel,
                    HistogramStatistics statistics);
    void OnProcessNextFrame();
    void OnCloseDialog();
    void OnRefresh();

private:
    void endWorker();

    IEventHistogram* sink_;
    std::atomic<std::uint32_t> binCount_;
    std::mutex workerMutex_;
    std::unique_ptr<VZHistogramWorkerThread> worker_;
    // Owned; guarded because an owner window deletes it with itself.
    QPointer<VZHistogramDialog> dialog_;
    QTimer timer_;
};
