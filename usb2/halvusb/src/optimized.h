#pragma once
// The optimized streams: the driver takes over the board's EHCI host controller's periodic
// schedule with its own isochronous transfer descriptors and polls them every millisecond.
#include "driver.h"

#include "platform/wdm/hal.h"

#include <memory>
#include <span>
#include <vector>

namespace halvusb {

// EHCI register offsets and bits the streams touch.
namespace ehci {
constexpr uint32_t kCapLength = 0x00;
constexpr uint32_t kUsbCmd = 0x00, kUsbSts = 0x04, kFrIndex = 0x0C, kPeriodicListBase = 0x14;
constexpr uint32_t kCmdPeriodicEnable = 1u << 4;
constexpr uint32_t kStsPeriodicStatus = 1u << 14;
constexpr uint32_t kActive = 1u << 31;
constexpr uint32_t kErrorBits = 0x70000000u; // data buffer error, babble, transaction error
constexpr uint32_t kIoc = 1u << 15;
constexpr uint32_t kTerminate = 1;
} // namespace ehci

constexpr uint32_t kItdBlock = 0x6000; // 8 transactions of 3072 bytes
constexpr uint32_t kTransactionBytes = 3072;

struct KnownController {
    uint16_t vendor;
    uint16_t device;
    bool dual_stream;
};
// The host controllers the optimized streams run on.
std::span<const KnownController> known_controllers();

struct HostControllerEntry {
    uint16_t vendor = 0, device = 0;
    RegisterWindow* registers = nullptr; // mapped capability registers
    uint32_t operational = 0;            // offset of the operational registers
    bool dual_stream = false;
    uint32_t usage = 0;
    SpinLock lock;
    uint32_t frame_position = 0;
    PhysicalBlock itd_pool;
    PhysicalBlock frame_list;
    std::array<uint32_t*, 1024> itd_a{}, itd_b{};
    uint32_t saved_periodic_base = 0;
    bool running24 = false, running48 = false, abort = false;
    uint32_t packet_size = 1024;
    Fs* owner = nullptr;

    uint32_t read(uint32_t reg) { return registers->read32(operational + reg); }
    void write(uint32_t reg, uint32_t value) { registers->write32(operational + reg, value); }
};

// The driver-wide table: made at load, freed at unload.
void create_host_controller_table();
void destroy_host_controller_table();

// At the end of a device start: finds or makes the device's entry (none for an unknown one).
void attach_host_controller(DeviceExtension& dev);
// At a device stop: gives the entry up; the last user frees it.
void detach_host_controller(DeviceExtension& dev);

// Writes one iTD (64 bytes plus the 64 the driver keeps) for 8 transactions of 3072 bytes.
void BuildItd(uint32_t* itd, const uint32_t* next, bool in, uint8_t endpoint,
              uint8_t device_address, const uint8_t* data, uint32_t max_packet);

NTSTATUS StartOptimizedIsoStream(DeviceExtension& dev, Fs& fs, uint32_t frame_size,
                                 uint32_t device_address, int32_t frame_count, bool two_endpoints);
NTSTATUS StopOptimizedStream(DeviceExtension& dev, Fs& fs);
NTSTATUS abort_optimized_stream(DeviceExtension& dev);
void set_stream_value(DeviceExtension& dev, uint32_t packet_size);

// The transactions of one frame of the two-endpoint stream in the order they are examined.
struct Transaction {
    bool second; // iTD B (endpoint 6) rather than A (endpoint 2)
    uint8_t index;
    bool operator==(const Transaction&) const = default;
};
std::vector<Transaction> transaction_order48(uint32_t position);

// The 1 ms deferred call: processes every running optimized stream.
void OptimizedStreamDpc();

} // namespace halvusb
