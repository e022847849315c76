// The render worker's stop report for a thread that blocks the GUI event queue while it waits:
// the worker signals it directly under its mutex, so the wait ends on the report itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vzviewer {

class RenderStopLatch {
public:
    void arm();
    void signal();
    // True when the report came within `timeoutMs` (platform clock).
    bool wait(std::uint64_t timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
};

} // namespace vzviewer
