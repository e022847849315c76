#include "VZHistogramWidget.h"

#include "platform/clock.h"
#include "qtcall/owner.h"

#include <QThread>

VZHistogramWidget::VZHistogramWidget(IEventHistogram* sink, std::uint32_t binCount)
    : sink_(sink), binCount_(binCount) {}

VZHistogramWidget::~VZHistogramWidget() {
    endWorker();
    delete dialog_;
}

void VZHistogramWidget::start(QWidget* owner) {
    {
        std::lock_guard lock(workerMutex_);
        worker_ = new VZHistogramWorkerThread;
        thread_ = new QThread;
        connect(thread_, &QThread::finished, worker_, &VZHistogramWorkerThread::finished);
        connect(worker_, &VZHistogramWorkerThread::finished, thread_, &QThread::quit);
        connect(this, &VZHistogramWidget::finishThread, worker_, &VZHistogramWorkerThread::finished,
                Qt::DirectConnection);
        connect(this, &VZHistogramWidget::getHistogram, worker_, &VZHistogramWorkerThread::process,
                Qt::QueuedConnection);
        connect(worker_, &VZHistogramWorkerThread::setSerie, this, &VZHistogramWidget::OnSetSerie,
                Qt::QueuedConnection);
        connect(worker_, &VZHistogramWorkerThread::processNextFrame, this,
                &VZHistogramWidget::OnProcessNextFrame, Qt::QueuedConnection);
        worker_->moveToThread(thread_);
        thread_->start(QThread::InheritPriority);
    }
    dialog_ = new VZHistogramDialog;
    connect(dialog_, &VZHistogramDialog::histogramIsClosed, this, &VZHistogramWidget::OnCloseDialog,
            Qt::DirectConnection);
    connect(&timer_, &QTimer::timeout, this, &VZHistogramWidget::OnRefresh);
    timer_.start(3000);
    vzqt::setOwner(dialog_, owner);
    dialog_->resetAxes(binCount_);
    dialog_->resize(dialog_->minimumSize());
    dialog_->show();
}

void VZHistogramWidget::handOver(const HistogramInput& input, std::shared_ptr<void> owner) {
    std::lock_guard lock(workerMutex_);
    if (worker_ == nullptr)
        return;
    worker_->handOver(input, std::move(owner));
    if (input.binCount != binCount_.exchange(input.binCount)) {
        // Queued ahead of the run's curves, so the axes are reset before they are shown.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (dialog_)
                    dialog_->resetAxes(binCount_);
            },
            Qt::QueuedConnection);
    }
    emit getHistogram();
}

void VZHistogramWidget::endWorker() {
    VZHistogramWorkerThread* worker = nullptr;
    QThread* thread = nullptr;
    {
        std::lock_guard lock(workerMutex_);
        std::swap(worker, worker_);
        std::swap(thread, thread_);
    }
    if (worker == nullptr)
        return;
    for (int i = 0; i < 40 && worker->isBusy(); ++i)
        platform::clock::sleep_ms(50);
    timer_.stop();
    emit finishThread();
    // A run still counting ends before its data and bins may go.
    thread->wait();
    delete worker;
    delete thread;
}

void VZHistogramWidget::closeByProgram() {
    endWorker();
    if (dialog_) {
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
