#pragma once
// Time and hardware for the driver host: one tick thread that steps simulated hardware and the
// kernel timers (with their deferred calls) once per millisecond of platform::clock, the
// performance counter, the system timer resolution, PCI configuration space and register
// windows mapped from a bus address.
//
// All calls may run on several threads at once. Tick clients run on the tick thread, one after
// the other, hardware before timers, in the order they were added.
#include "platform/export.h"
#include "platform/wdm/ntstatus.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::wdm {

class VZ_EXPORT TickClient {
public:
    virtual ~TickClient() = default;
    virtual void on_tick(uint64_t now_ms) = 0;
};

enum class TickOrder { Hardware, Timer };

// The tick thread runs while at least one client is added. remove_tick_client returns after a
// running on_tick of that client has ended (it may be called from on_tick itself).
VZ_EXPORT void add_tick_client(TickClient* client, TickOrder order = TickOrder::Hardware);
VZ_EXPORT void remove_tick_client(TickClient* client);

// A kernel timer with its deferred procedure call, run on the tick thread.
class VZ_EXPORT KernelTimer : private TickClient {
public:
    explicit KernelTimer(std::function<void()> deferred_call);
    ~KernelTimer() override;
    KernelTimer(const KernelTimer&) = delete;
    KernelTimer& operator=(const KernelTimer&) = delete;

    // First expiry after `due_ms`, then every `period_ms` (0: once).
    void set(uint64_t due_ms, uint64_t period_ms);
    // Stops further expiries; a deferred call already running finishes first. True when it was set.
    bool cancel();
    bool is_set() const;

private:
    void on_tick(uint64_t now_ms) override;

    std::function<void()> call_;
    struct State;
    std::unique_ptr<State> state_;
};

// Performance counter ticks and their frequency (10 MHz here).
VZ_EXPORT uint64_t query_performance_counter(uint64_t* frequency = nullptr);
// Interrupt time in units of 100 ns.
VZ_EXPORT uint64_t query_interrupt_time();

// Requests (set) or withdraws a system timer resolution in units of 100 ns; returns the
// resolution now in effect. requested_timer_resolution() is 0 when no request is held.
VZ_EXPORT uint32_t set_timer_resolution(uint32_t units, bool set);
VZ_EXPORT uint32_t requested_timer_resolution();

// PCI configuration space, as a bus (the simulated one) offers it.
class VZ_EXPORT PciBus {
public:
    virtual ~PciBus() = default;
    virtual bool bus_exists(uint32_t bus) const = 0;
    // Reads `length` bytes at `offset`; false when no function answers there.
    virtual bool read_config(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                             void* out, uint32_t length) const = 0;
};

VZ_EXPORT void set_pci_bus(PciBus* bus);
// Reads configuration space through the installed bus; 0 bytes when none answers.
VZ_EXPORT uint32_t read_pci_config(uint32_t bus, uint32_t device, uint32_t function,
                                   uint32_t offset, void* out, uint32_t length);
VZ_EXPORT bool pci_bus_exists(uint32_t bus);

// Device registers behind a bus address. Accesses are 32-bit and aligned.
class VZ_EXPORT RegisterWindow {
public:
    virtual ~RegisterWindow() = default;
    virtual uint32_t read32(uint32_t offset) = 0;
    virtual void write32(uint32_t offset, uint32_t value) = 0;
    uint8_t read8(uint32_t offset) {
        return static_cast<uint8_t>(read32(offset & ~3u) >> (8 * (offset & 3)));
    }
};

// A device model claims the bus range its base address register decodes.
VZ_EXPORT void claim_io_space(uint64_t base, uint32_t length, RegisterWindow* window);
VZ_EXPORT void release_io_space(RegisterWindow* window);
// The registers at a bus address (null when nothing decodes the whole range). The mapping
// stays valid until unmap_io_space; the window's owner outlives its mappings.
VZ_EXPORT RegisterWindow* map_io_space(uint64_t base, uint32_t length);
VZ_EXPORT void unmap_io_space(RegisterWindow* window);

} // namespace platform::wdm
