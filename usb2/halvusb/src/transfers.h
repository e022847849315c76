#pragma once
// Requests the driver sends to the USB stack and waits for: control transfers (vendor and class
// requests), synchronous bulk transfers, configuration selection and pipe reset.
#include "driver.h"

namespace halvusb {

constexpr uint64_t kTransferLimitMs = 2000;

// Submits and waits up to `limit_ms`; a transfer that does not finish in time is cancelled and
// waited for, and the result is STATUS_CANCELLED. Otherwise the transfer's own status.
NTSTATUS send_and_wait(usb::Stack& stack, const std::shared_ptr<usb::Request>& request,
                       uint64_t limit_ms, bool* timed_out = nullptr);

// A class or vendor request; `returned` gets the bytes received (0 for host-to-device).
NTSTATUS VendorRequest(DeviceExtension& dev, const SetupPacket& setup, uint8_t* data,
                       uint32_t length, uint32_t* returned);

NTSTATUS SelectConfiguration(DeviceExtension& dev, uint8_t index);
NTSTATUS ResetPipe(DeviceExtension& dev, uint8_t endpoint);

// Moves the caller's memory in pieces of at most 0x10000 bytes; `moved` gets the bytes moved,
// also on failure.
NTSTATUS BulkRequest_Method3(DeviceExtension& dev, bool in, uint8_t* user, uint32_t length,
                             const usb::PipeInfo& pipe, uint32_t* moved);

} // namespace halvusb
