// The tick thread that steps its clients once per millisecond while any is registered, kernel
// timers, performance counter, timer resolution, and the PCI bus with its register windows.
#include "platform/wdm/hal.h"

#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::wdm {
namespace {

// Steps registered clients from one detached thread that starts with the first client and ends
// when the list is empty. Kernel timers are such clients: set registers one, on_tick checks its
// due time, and the deferred call then runs on the tick thread with neither the ticker's nor the
// timer's mutex held. The performance counter reads the same clock, so it agrees with the timers.
// The PCI part is independent of the ticker and guards its bus pointer and claimed ranges with a
// mutex of its own.
struct Ticker {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<TickClient*, TickOrder>> clients;
    TickClient* running = nullptr;
    std::thread::id tick_thread;
    bool active = false;

    // The thread ends by itself once no client is left; it is detached, so that nothing has
    // to join it when the process ends.
    void start_locked() {
        if (active)
            return;
        active = true;
        std::thread([this] { run(); }).detach();
    }

    void run() {
        std::unique_lock lock(m);
        tick_thread = std::this_thread::get_id();
        while (!clients.empty()) {
            lock.unlock();
            clock::sleep_ms(1);
            const uint64_t now = clock::now_ms();
            lock.lock();
            // Hardware goes first in a tick, so a timer's deferred call sees the hardware clients
            // already stepped to this time.
            for (TickOrder order : {TickOrder::Hardware, TickOrder::Timer}) {
                // Clients may come and go while others run: walk a copy and check each again.
                const auto snapshot = clients;
                for (const auto& [client, o] : snapshot) {
                    if (o != order)
                        continue;
                    // An earlier client in this pass may have removed this one, whose owner is
                    // then free to destroy it, so the copied pointer must be looked up again
                    // before use.
                    if (std::find(clients.begin(), clients.end(), std::pair(client, o)) ==
                        clients.end())
                        continue;
                    running = client;
                    lock.unlock();
                    client->on_tick(now);
                    lock.lock();
                    running = nullptr;
                    cv.notify_all();
                }
            }
        }
        // The mutex is still held from the empty check, so a client added later finds active false
        // and starts a new thread instead of relying on one that is ending.
        active = false;
        tick_thread = {};
    }
};

Ticker& ticker() {
    static Ticker* t = new Ticker; // lives for the process: the thread may still be ending at exit
    return *t;
}

} // namespace

void add_tick_client(TickClient* client, TickOrder order) {
    Ticker& t = ticker();
    std::lock_guard lock(t.m);
    for (const auto& entry : t.clients)
        if (entry.first == client)
            return;
    t.clients.emplace_back(client, order);
    t.start_locked();
}

// Once this returns on another thread, on_tick is no longer running for the client, which can then
// be destroyed. The tick thread skips the wait, because inside the client's own callback it would
// wait for itself forever.
void remove_tick_client(TickClient* client) {
    Ticker& t = ticker();
    std::unique_lock lock(t.m);
    std::erase_if(t.clients, [&](const auto& entry) { return entry.first == client; });
    if (std::this_thread::get_id() != t.tick_thread)
        t.cv.wait(lock, [&] { return t.running != client; });
}

struct KernelTimer::State {
    mutable std::mutex m;
    bool set = false;
    uint64_t due = 0;
    uint64_t period = 0;
};

KernelTimer::KernelTimer(std::function<void()> deferred_call)
    : call_(std::move(deferred_call)), state_(std::make_unique<State>()) {}

KernelTimer::~KernelTimer() {
    cancel();
}

void KernelTimer::set(uint64_t due_ms, uint64_t period_ms) {
    {
        std::lock_guard lock(state_->m);
        state_->set = true;
        // A delay of 0 still waits for a later millisecond: set at 100, it falls due at 101.
        state_->due = clock::now_ms() + std::max<uint64_t>(due_ms, 1);
        state_->period = period_ms;
    }
    add_tick_client(this, TickOrder::Timer);
}

// Off the tick thread this waits for a deferred call in progress, so the caller must not hold a
// lock which that call needs.
bool KernelTimer::cancel() {
    bool was;
    {
        std::lock_guard lock(state_->m);
        was = state_->set;
        state_->set = false;
    }
    remove_tick_client(this);
    return was;
}

bool KernelTimer::is_set() const {
    std::lock_guard lock(state_->m);
    return state_->set;
}

void KernelTimer::on_tick(uint64_t now_ms) {
    {
        std::lock_guard lock(state_->m);
        if (!state_->set || now_ms < state_->due)
            return;
        // The next due time counts from this tick, so missed periods are not made up: due at 100
        // with period 10 but handled at 103, it is next due at 113.
        if (state_->period == 0)
            state_->set = false;
        else
            state_->due = now_ms + state_->period;
    }
    call_();
}

uint64_t query_performance_counter(uint64_t* frequency) {
    if (frequency)
        *frequency = 10'000'000;
    return clock::now_ms() * 10'000;
}

uint64_t query_interrupt_time() {
    return clock::now_ms() * 10'000;
}

namespace {
std::atomic<uint32_t> g_resolution_request{0};
}

uint32_t set_timer_resolution(uint32_t units, bool set) {
    g_resolution_request = set ? units : 0;
    return set ? units : 156'250;
}

uint32_t requested_timer_resolution() {
    return g_resolution_request;
}

namespace {

struct Bus {
    std::mutex m;
    PciBus* pci = nullptr;
    struct Claim {
        uint64_t base;
        uint32_t length;
    };
    std::map<RegisterWindow*, Claim> claims;
};

Bus& bus() {
    static Bus b;
    return b;
}

} // namespace

void set_pci_bus(PciBus* pci) {
    std::lock_guard lock(bus().m);
    bus().pci = pci;
}

uint32_t read_pci_config(uint32_t b, uint32_t device, uint32_t function, uint32_t offset, void* out,
                         uint32_t length) {
    std::lock_guard lock(bus().m);
    if (!bus().pci || !bus().pci->read_config(b, device, function, offset, out, length))
        return 0;
    return length;
}

bool pci_bus_exists(uint32_t b) {
    std::lock_guard lock(bus().m);
    return bus().pci && bus().pci->bus_exists(b);
}

void claim_io_space(uint64_t base, uint32_t length, RegisterWindow* window) {
    std::lock_guard lock(bus().m);
    bus().claims[window] = {base, length};
}

void release_io_space(RegisterWindow* window) {
    std::lock_guard lock(bus().m);
    bus().claims.erase(window);
}

// A mapping must start exactly at a claimed base but may be shorter: a claim of 0x100 bytes at
// 0x1000 serves 0x80 bytes at 0x1000, but nothing at 0x1010.
RegisterWindow* map_io_space(uint64_t base, uint32_t length) {
    std::lock_guard lock(bus().m);
    for (const auto& [window, claim] : bus().claims)
        if (base >= claim.base && base + length <= claim.base + claim.length && base == claim.base)
            return window;
    return nullptr;
}

void unmap_io_space(RegisterWindow*) {}

} // namespace platform::wdm
