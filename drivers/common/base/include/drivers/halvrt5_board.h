#pragma once
// The record of one runtime-5 board that the grabbers of its two DMA ports share: the runtime's
// handle of the board (null while it is not open), which ports are in use, and the board's mutex.
// The driver plug-in and the frame-grabber layer keep their boards in it.
//
// Members whose name ends in "Locked" expect the caller to hold mutex(); the others take it.
#include <cstdint>
#include <mutex>

#include "platform/corvlib5.h"

namespace orv3d::driver {

class HalvRT5Board {
public:
    static constexpr int32_t kPorts = 2;

    HalvRT5Board() = default;
    // Releases the runtime's board if it is still open (a failure is not reported).
    ~HalvRT5Board();
    HalvRT5Board(const HalvRT5Board&) = delete;
    HalvRT5Board& operator=(const HalvRT5Board&) = delete;

    std::mutex& mutex() { return mutex_; }

    // Read under the mutex, or by a grabber that holds one of the ports.
    Cv5Grabber* runtime() const { return runtime_; }
    void setRuntimeLocked(Cv5Grabber* runtime) { runtime_ = runtime; }
    // Releases the runtime's board and forgets it; every port becomes free.
    void closeLocked();

    // The port a new grabber gets: `port` when it is free, else (with `or_other`) the other one;
    // -1 when there is none or `port` is no port of the board. Nothing is marked.
    int32_t choosePortLocked(int32_t port, bool or_other) const;
    void markInUseLocked(int32_t port);
    bool unusedLocked() const;
    bool unused() const;

    // Under the board's mutex, marks the port free again.
    void releaseChannel(int32_t port);

private:
    mutable std::mutex mutex_;
    bool in_use_[kPorts] = {false, false};
    Cv5Grabber* runtime_ = nullptr;
};

} // namespace orv3d::driver
