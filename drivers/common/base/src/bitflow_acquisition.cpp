// The shared acquisition on the board's circular interface: start, stop, the ring rebuilt for a
// new frame size, the error-watch thread, and a close that never throws out of the destructor.
#include "drivers/bitflow_acquisition.h"

namespace orv3d::driver {

BitflowAcquisition::~BitflowAcquisition() {
    try {
        endErrorWatch();
        closeBoard();
    } catch (const bitflow::BFException&) {
        // What the SDK would not give back goes with the process.
    }
}

int32_t BitflowAcquisition::startAcquisition() {
    ring_->cirControl(bitflow::CirStart, kControlOption);
    return 0;
}

int32_t BitflowAcquisition::stopAcquisition() {
    ring_->cirControl(bitflow::CirStop, kControlOption);
    return 0;
}

void BitflowAcquisition::attach(std::unique_ptr<bitflow::CircularInterface> ring) {
    ring_ = std::move(ring);
    ring_->setTimeout(bitflow::InfiniteTimeout);
    ringSetUp();
    watcher_ = std::thread([this] { watchErrors(); });
}

void BitflowAcquisition::watchErrors() {
    for (;;) {
        uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(watch_mutex_);
            if (stop_)
                return;
            seen = setups_;
        }
        if (ring_->cirErrorWait() == bitflow::ErrRingError) {
            bitflow::BufferInterface::showError(ring_->getCirError());
            return; // only the first ring error is shown
        }
        // The ring was cleaned up (a size change): watch the next one once it is set up.
        std::unique_lock<std::mutex> lock(watch_mutex_);
        watch_cv_.wait(lock, [&] { return stop_ || setups_ != seen; });
    }
}

void BitflowAcquisition::ringSetUp() {
    std::lock_guard<std::mutex> lock(watch_mutex_);
    ++setups_;
    watch_cv_.notify_all();
}

BitflowAcquisition::FrameSizeResult BitflowAcquisition::changeFrameSize(uint32_t width,
                                                                        uint32_t height) {
    const uint32_t old_width = ring_->getBrdInfo(bitflow::InqXSize);
    const uint32_t old_height = ring_->getBrdInfo(bitflow::InqYSize);
    const bool was_setup = ring_->isSetup();
    if (was_setup)
        ring_->cleanup();
    const bitflow::BoardHandle board = ring_->getBoardHandle();
    const bool refused = bitflow::CiAqFrameSize(board, width, height, 0) != 0;
    if (refused)
        bitflow::CiAqFrameSize(board, old_width, old_height, 0);
    // The ring comes back, for the previous size too after a refusal, so that the board stays
    // usable; it is not restarted.
    if (was_setup) {
        try {
            ring_->setup(buffers_, error_mode_, 0);
        } catch (const bitflow::BFException&) {
            return FrameSizeResult::SetupFailed;
        }
        ringSetUp();
    }
    return refused ? FrameSizeResult::Refused : FrameSizeResult::Done;
}

void BitflowAcquisition::endErrorWatch() {
    {
        std::lock_guard<std::mutex> lock(watch_mutex_);
        stop_ = true;
        watch_cv_.notify_all();
    }
    if (ring_ != nullptr && ring_->isSetup())
        ring_->cleanup();
    if (watcher_.joinable())
        watcher_.join();
}

void BitflowAcquisition::closeBoard() {
    if (ring_ != nullptr && ring_->isOpen())
        ring_->close();
    ring_.reset();
}

} // namespace orv3d::driver
