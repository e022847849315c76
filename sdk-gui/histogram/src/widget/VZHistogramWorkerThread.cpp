#include "VZHistogramWorkerThread.h"

void VZHistogramWorkerThread::handOver(const HistogramInput& input, std::shared_ptr<void> owner) {
    std::lock_guard lock(mutex_);
    input_ = input;
    owner_ = std::move(owner);
    busy_ = false;
}

void VZHistogramWorkerThread::process() {
    HistogramInput in;
    std::shared_ptr<void> owner;
    {
        std::lock_guard lock(mutex_);
        in = input_;
        owner = std::move(owner_);
    }
    busy_ = true;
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
    owner.reset();
    busy_ = false;
}

void VZHistogramWorkerThread::emitCurve(int serie, const std::uint32_t* bins, std::uint32_t n) {
    const HistogramStatistics s = makeCurve(bins, n, x_, y_);
    emit setSerie(serie, x_, y_, static_cast<double>(n), s);
}
