// The shared board record: the runtime handle closed when its last DMA port goes, and a port
// chosen (or its neighbour) under the board's mutex.
#include "drivers/halvrt5_board.h"

namespace orv3d::driver {

HalvRT5Board::~HalvRT5Board() {
    std::lock_guard<std::mutex> lock(mutex_);
    closeLocked();
}

void HalvRT5Board::closeLocked() {
    if (runtime_ != nullptr)
        cv5_free_grabber(runtime_);
    runtime_ = nullptr;
    in_use_[0] = in_use_[1] = false;
}

int32_t HalvRT5Board::choosePortLocked(int32_t port, bool or_other) const {
    if (port < 0 || port >= kPorts)
        return -1;
    if (!in_use_[port])
        return port;
    const int32_t other = 1 - port;
    return or_other && !in_use_[other] ? other : -1;
}

void HalvRT5Board::markInUseLocked(int32_t port) {
    in_use_[port] = true;
}

bool HalvRT5Board::unusedLocked() const {
    return !in_use_[0] && !in_use_[1];
}

bool HalvRT5Board::unused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unusedLocked();
}

void HalvRT5Board::releaseChannel(int32_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (port >= 0 && port < kPorts)
        in_use_[port] = false;
}

} // namespace orv3d::driver
