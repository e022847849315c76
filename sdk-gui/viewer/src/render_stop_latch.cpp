// The stop latch: armed, signalled by the worker, and waited for on the process clock.
#include "render_stop_latch.h"

#include "platform/clock.h"

namespace vzviewer {

void RenderStopLatch::arm() {
    std::lock_guard lock(mutex_);
    stopped_ = false;
}

void RenderStopLatch::signal() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    cv_.notify_all();
}

bool RenderStopLatch::wait(std::uint64_t timeoutMs) {
    std::unique_lock lock(mutex_);
    return platform::clock::wait_for(lock, cv_, timeoutMs, [this] { return stopped_; });
}

} // namespace vzviewer
