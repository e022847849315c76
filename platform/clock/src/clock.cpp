// The real and the virtual time base: the steady clock, or a virtual time that sleeps and
// expired waits move forward; one virtual clock scope at a time.
#include "platform/clock.h"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace platform::clock {
namespace {

// Set last, with release order, when a scope begins; a thread that reads true with acquire order
// therefore also sees the start time and grace stored before it.
std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtual_now{0};
std::atomic<int64_t> g_grace_ms{20};

uint64_t real_now_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

uint64_t now_ms() {
    return g_virtual.load(std::memory_order_acquire) ? g_virtual_now.load() : real_now_ms();
}

bool is_virtual() {
    return g_virtual.load(std::memory_order_acquire);
}

void sleep_ms(uint64_t ms) {
    if (is_virtual()) {
        // Sleeps of several threads add up: two of 10 ms move the clock by 20.
        g_virtual_now.fetch_add(ms);
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void advance_virtual_to(uint64_t target_ms) {
    uint64_t cur = g_virtual_now.load();
    // A failed exchange reloads cur, so time never runs backwards here: with a target of 300 and
    // another thread already at 350, the loop just ends.
    while (cur < target_ms && !g_virtual_now.compare_exchange_weak(cur, target_ms)) {
    }
}

std::chrono::milliseconds virtual_grace() {
    return std::chrono::milliseconds(g_grace_ms.load());
}

VirtualClockScope::VirtualClockScope(uint64_t start_ms, std::chrono::milliseconds grace) {
    // Checked before anything is stored, so a refused second scope leaves the running clock
    // untouched, and its destructor does not run to switch that clock off.
    if (g_virtual.load())
        throw std::logic_error("a virtual clock is already active");
    g_virtual_now.store(start_ms);
    g_grace_ms.store(grace.count());
    g_virtual.store(true, std::memory_order_release);
}

VirtualClockScope::~VirtualClockScope() {
    g_virtual.store(false, std::memory_order_release);
}

void VirtualClockScope::advance(uint64_t ms) {
    g_virtual_now.fetch_add(ms);
}

} // namespace platform::clock
