#pragma once
// The USB stack below a function driver: descriptors, configuration selection, asynchronous
// control, bulk and isochronous transfers with cancel, pipe reset and the host controller's name.
// A bus (the simulated board) implements Stack; the driver reaches it through its lower device.
#include "platform/wdm/ntstatus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::wdm::usb {

enum class PipeType : uint8_t { Control, Isochronous, Bulk, Interrupt };

struct PipeInfo {
    uint8_t endpoint = 0; // bit 7: direction in
    PipeType type = PipeType::Bulk;
    uint16_t max_packet_size = 0; // bytes per (micro)frame, high-bandwidth multiples included
    uint32_t max_transfer_size = 0;
    bool is_in() const { return (endpoint & 0x80) != 0; }
};

struct InterfaceInfo {
    uint8_t number = 0;
    uint8_t alternate = 0;
    std::vector<PipeInfo> pipes;
};

// USB status values of a transfer or an isochronous packet.
constexpr uint32_t USBD_STATUS_SUCCESS = 0;
constexpr uint32_t USBD_STATUS_STALL_PID = 0xC0000004;
constexpr uint32_t USBD_STATUS_XACT_ERROR = 0xC0000011;
constexpr uint32_t USBD_STATUS_BABBLE_DETECTED = 0xC0000012;
constexpr uint32_t USBD_STATUS_ISOCH_REQUEST_FAILED = 0xC0000B00;
constexpr uint32_t USBD_STATUS_CANCELED = 0xC0010000;
constexpr uint32_t USBD_STATUS_DEV_NOT_RESPONDING = 0xC0000005;

constexpr uint8_t kDeviceDescriptor = 1;
constexpr uint8_t kConfigurationDescriptor = 2;
constexpr uint8_t kStringDescriptor = 3;

struct IsoPacket {
    uint32_t offset = 0;
    uint32_t length = 0; // actual length after completion
    uint32_t status = 0;
};

struct Request {
    enum class Kind { Control, Bulk, Isochronous } kind = Kind::Control;
    // Control: bmRequestType (direction, class or vendor type, recipient), request, value, index.
    uint8_t request_type = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    // Bulk and isochronous: the pipe's endpoint address.
    uint8_t endpoint = 0;
    bool in = true;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    std::vector<IsoPacket> packets; // isochronous: offsets set by the driver, packet size each
    uint32_t packet_size = 0;

    // Results, written by the stack before `complete` runs.
    NTSTATUS status = STATUS_PENDING;
    uint32_t usbd_status = 0;
    uint32_t actual_length = 0;
    uint64_t done_at_ms = 0; // when the device finished (0: now)

    // Completion routine, called once per submission, on the bus's thread or inside submit/cancel.
    std::function<void(Request&)> complete;
};

class Stack {
public:
    virtual ~Stack() = default;
    virtual NTSTATUS get_descriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* out,
                                    uint32_t length, uint32_t* returned) = 0;
    // Selects the configuration a descriptor describes (null: unconfigure); fills the interface
    // with its pipes.
    virtual NTSTATUS select_configuration(const uint8_t* descriptor, uint32_t length,
                                          uint32_t max_transfer_size, InterfaceInfo* selected) = 0;
    // Queues a transfer; STATUS_PENDING, or a failure (the completion routine then does not run).
    virtual NTSTATUS submit(const std::shared_ptr<Request>& request) = 0;
    // Completes a queued transfer with STATUS_CANCELLED; nothing when it is not queued.
    virtual void cancel(const std::shared_ptr<Request>& request) = 0;
    virtual NTSTATUS reset_pipe(uint8_t endpoint) = 0;
    // The host controller's device name as UTF-16.
    virtual NTSTATUS controller_name(std::u16string* name) = 0;
};

} // namespace platform::wdm::usb
