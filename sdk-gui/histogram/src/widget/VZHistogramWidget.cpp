// The histogram widget: images handed to the worker, the refresh timer that plots its counts, and
// the close by program or by user.
#include "VZHistogramWidget.h"

#include "qtcall/owner.h"
#include "qtcall/qtcall.h"
#include "windowlayout/tool_window_place.h"

// Links the worker that counts images with the dialog that shows the result. Images enter through
// handOver on any thread, under workerMutex_; curves and the end of a run come back as queued
// signals and are passed to the dialog and the sink. Before start() and after endWorker() there is
// no worker and images are dropped. Each way of closing ends the worker first.
VZHistogramWidget::VZHistogramWidget(IEventHistogram* sink, std::uint32_t binCount)
    : sink_(sink), binCount_(binCount) {}

VZHistogramWidget::~VZHistogramWidget() {
    endWorker();
    delete dialog_;
}

void VZHistogramWidget::start(QWidget* owner) {
    {
        auto worker = std::make_unique<VZHistogramWorkerThread>();
        connect(worker.get(), &VZHistogramWorkerThread::setSerie, this,
                &VZHistogramWidget::OnSetSerie, Qt::QueuedConnection);
        connect(worker.get(), &VZHistogramWorkerThread::processNextFrame, this,
                &VZHistogramWidget::OnProcessNextFrame, Qt::QueuedConnection);
        std::lock_guard lock(workerMutex_);
        worker_ = std::move(worker);
    }
    dialog_ = new VZHistogramDialog;
    connect(dialog_, &VZHistogramDialog::histogramIsClosed, this, &VZHistogramWidget::OnCloseDialog,
            Qt::DirectConnection);
    connect(&timer_, &QTimer::timeout, this, &VZHistogramWidget::OnRefresh);
    // Every 3 seconds OnRefresh resets the axes, because showSerie only widens them: the scale of
    // a past peak would otherwise stay.
    timer_.start(3000);
    vzqt::setOwner(dialog_, owner);
    dialog_->resetAxes(binCount_);
    dialog_->resize(dialog_->minimumSize());
    windowlayout::showToolWindow(dialog_);
}

void VZHistogramWidget::handOver(const HistogramInput& input, std::shared_ptr<void> owner) {
    std::lock_guard lock(workerMutex_);
    if (worker_ == nullptr)
        return;
    // The exchange stores the new count and yields the old one in a single step, so only a change
    // queues a reset. It must not wait: workerMutex_ is held, and the window's thread may be
    // waiting for it in endWorker().
    if (input.binCount != binCount_.exchange(input.binCount)) {
        // Queued ahead of the run's curves, so the axes are reset before they are shown.
        vzqt::runOnThreadOf(
            this,
            [this] {
                if (dialog_)
                    dialog_->resetAxes(binCount_);
            },
            false);
    }
    worker_->handOver(input, std::move(owner));
}

void VZHistogramWidget::endWorker() {
    std::unique_ptr<VZHistogramWorkerThread> worker;
    {
        std::lock_guard lock(workerMutex_);
        // Moved out under the lock but joined outside it, so a hand-over meanwhile finds no worker
        // and returns at once. A second call, as from the destructor, finds null and does nothing.
        worker = std::move(worker_);
    }
    if (worker == nullptr)
        return;
    timer_.stop();
    // Joined: a run still counting ends before its data and bins may go.
    worker->stop();
}

void VZHistogramWidget::closeByProgram() {
    endWorker();
    if (dialog_) {
        // Must come before close(), which would otherwise reach OnCloseDialog and report a close
        // by the user to the sink.
        disconnect(dialog_, &VZHistogramDialog::histogramIsClosed, this,
                   &VZHistogramWidget::OnCloseDialog);
        dialog_->close();
    }
}

void VZHistogramWidget::OnSetSerie(int iSerie, QVector<double> xc, QVector<double> yc,
                                   double maxLevel, HistogramStatistics statistics) {
    if (dialog_)
        dialog_->showSerie(iSerie, xc, yc, maxLevel, statistics);
}

void VZHistogramWidget::OnProcessNextFrame() {
    sink_->OnHistogramRefreshedEvent();
}

void VZHistogramWidget::OnCloseDialog() {
    endWorker();
    sink_->OnHistogramClosedEvent();
}

void VZHistogramWidget::OnRefresh() {
    if (dialog_)
        dialog_->resetAxes(binCount_);
}
