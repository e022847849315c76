// The counting thread: the newest hand-over replaces any waiting one, counted when the thread
// wakes; stop joins it.
#include "VZHistogramWorkerThread.h"

// One thread sleeps until a hand-over is pending, copies the input and takes its owner under the
// mutex, then counts and emits with the mutex free, so a caller never waits for a count. There is
// a single slot, so a newer hand-over overwrites one not yet taken. A stop wins over a pending
// run, which is then not started.
VZHistogramWorkerThread::VZHistogramWorkerThread() : thread_([this] { loop(); }) {}

VZHistogramWorkerThread::~VZHistogramWorkerThread() {
    stop();
}

void VZHistogramWorkerThread::handOver(const HistogramInput& input, std::shared_ptr<void> owner) {
    std::lock_guard lock(mutex_);
    if (stopping_)
        return;
    input_ = input;
    owner_ = std::move(owner);
    pending_ = true;
    wake_.notify_all();
}

void VZHistogramWorkerThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // loop() returns without taking a pending owner, so it is let go here.
        owner_.reset();
        wake_.notify_all();
    }
    // False on a second call, such as the destructor's after an explicit stop().
    if (thread_.joinable())
        thread_.join();
}

void VZHistogramWorkerThread::loop() {
    for (;;) {
        HistogramInput in;
        std::shared_ptr<void> owner;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return pending_ || stopping_; });
            if (stopping_)
                return;
            pending_ = false;
            in = input_;
            owner = std::move(owner_);
            busy_ = true;
        }
        process(in);
        // Released before the next wait, so that an idle thread does not keep the caller's data
        // alive.
        owner.reset();
        busy_ = false;
    }
}

void VZHistogramWorkerThread::process(const HistogramInput& in) {
    countSamples(in);
    if (in.binCount > 0) {
        if (in.colour && in.colourBins[0] && in.colourBins[1] && in.colourBins[2]) {
            for (int c = 0; c < 3; ++c)
                emitCurve(c, in.colourBins[c], in.binCount);
        } else if (!in.colour && in.greyBins) {
            emitCurve(2, in.greyBins, in.binCount);
        }
    }
    emit processNextFrame();
}

void VZHistogramWorkerThread::emitCurve(int serie, const std::uint32_t* bins, std::uint32_t n) {
    const HistogramStatistics s = makeCurve(bins, n, x_, y_);
    emit setSerie(serie, x_, y_, static_cast<double>(n), s);
}
