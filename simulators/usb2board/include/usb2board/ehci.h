#pragma once
// A simulated EHCI host controller on a simulated PCI bus: configuration space with its ids and
// base address register 0, the registers the optimized streams touch, and an executor that runs
// the periodic frame list's active isochronous transfer descriptors every millisecond: each
// transaction's packets are fetched from the board at the descriptor's device address and
// written at the transaction's offset, its length and injectable error bits are written back and
// its Active bit is cleared.
//
// All calls may run on several threads at once.
#include "usb2board/board.h"

#include "platform/wdm/hal.h"

#include <mutex>
#include <vector>

namespace usb2board {

class SimulatedEhci : public platform::wdm::RegisterWindow, private platform::wdm::TickClient {
public:
    static constexpr uint32_t kBar0 = 0xFED1C000;
    static constexpr uint32_t kCapLength = 0x20;

    SimulatedEhci(uint16_t vendor, uint16_t device);
    ~SimulatedEhci() override;

    uint16_t vendor() const { return vendor_; }
    uint16_t device() const { return device_; }
    void attach(SimulatedBoard* board);
    void detach(SimulatedBoard* board);
    // The next `count` transactions report `bits` (of 0x70000000) instead of success.
    void inject_transaction_error(uint32_t bits, uint32_t count);
    uint64_t transactions() const;

    uint32_t read32(uint32_t offset) override;
    void write32(uint32_t offset, uint32_t value) override;

private:
    void on_tick(uint64_t now_ms) override;
    void update_ticking();
    void write_locked(uint32_t offset, uint32_t value);

    uint16_t vendor_, device_;
    bool ticking_ = false;
    mutable std::mutex m_;
    std::vector<SimulatedBoard*> boards_;
    uint32_t usbcmd_ = 1; // running, periodic schedule on
    uint32_t usbsts_ = 1u << 14;
    uint32_t frindex_ = 0;
    uint32_t periodic_base_ = 0;
    std::vector<uint32_t> error_bits_;
    uint64_t transactions_ = 0;
};

class SimulatedPci : public platform::wdm::PciBus {
public:
    // The controller sits on bus 0, device 0x1D, function 7.
    explicit SimulatedPci(const SimulatedEhci& controller) : controller_(controller) {}
    bool bus_exists(uint32_t bus) const override { return bus == 0; }
    bool read_config(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, void* out,
                     uint32_t length) const override;

private:
    const SimulatedEhci& controller_;
};

} // namespace usb2board
