#pragma once
// The time base of every wait with a time-out. Code asks this clock for the time, sleeps through
// it and waits on condition variables through it, never on the system clock directly, so that a
// test can switch the whole process to virtual time: sleeps then advance virtual time at once,
// and a timed wait that sees no progress jumps to its deadline after a short real grace period.
// A test of a 2000 ms time-out therefore takes no real seconds.
#include "platform/export.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform::clock {

// Monotonic milliseconds since an arbitrary start.
VZ_EXPORT uint64_t now_ms();

// Sleeps for `ms` milliseconds (virtual: advances the clock and returns at once).
VZ_EXPORT void sleep_ms(uint64_t ms);

VZ_EXPORT bool is_virtual();

// Moves virtual time forward to at least `target_ms`; no effect on the real clock.
VZ_EXPORT void advance_virtual_to(uint64_t target_ms);

// The real time a virtual timed wait gives other threads to make progress before it jumps.
VZ_EXPORT std::chrono::milliseconds virtual_grace();

// Waits on `cv` with `lock` held until `pred()` is true or `timeout_ms` has passed on this clock.
// Returns the last value of `pred()`, as std::condition_variable::wait_for does.
template <class Lock, class CondVar, class Pred>
bool wait_for(Lock& lock, CondVar& cv, uint64_t timeout_ms, Pred pred) {
    if (!is_virtual())
        return cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), pred);
    const uint64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        if (pred())
            return true;
        if (now_ms() >= deadline)
            return false;
        if (cv.wait_for(lock, virtual_grace()) == std::cv_status::timeout && !pred())
            advance_virtual_to(deadline);
    }
}

// An overall bound for a poll loop: `while (!deadline.expired()) { ...; sleep_ms(1); }`.
class Deadline {
public:
    explicit Deadline(uint64_t timeout_ms) : end_(now_ms() + timeout_ms) {}
    bool expired() const { return now_ms() >= end_; }
    uint64_t remaining_ms() const {
        const uint64_t now = now_ms();
        return now >= end_ ? 0 : end_ - now;
    }

private:
    uint64_t end_;
};

// Switches the process to virtual time while it lives (tests only; one at a time). The clock is
// one shared library, so plug-ins and drivers loaded into the process follow it too.
class VZ_EXPORT VirtualClockScope {
public:
    explicit VirtualClockScope(uint64_t start_ms = 0,
                               std::chrono::milliseconds grace = std::chrono::milliseconds(20));
    ~VirtualClockScope();
    VirtualClockScope(const VirtualClockScope&) = delete;
    VirtualClockScope& operator=(const VirtualClockScope&) = delete;

    void advance(uint64_t ms);
    uint64_t now() const { return now_ms(); }
};

} // namespace platform::clock
