#pragma once
// State of the standard stream (one object per pipe) and of the bulk read stream.
#include "driver.h"

#include <mutex>

namespace halvusb {

struct StreamObject {
    DeviceExtension* device = nullptr;
    Fs* fs = nullptr;
    usb::PipeInfo pipe;
    std::atomic<bool> running{true};
    struct Transfer {
        std::shared_ptr<usb::Request> request;
        std::vector<uint8_t> data;
    };
    std::vector<std::unique_ptr<Transfer>> transfers;
    std::mutex pending_lock;
    int32_t pending = 0;
    Event idle{Event::Type::Notification, true};
    std::atomic<uint32_t> packets{0}, bytes{0}, bad_packets{0};
};

struct BulkState {
    DeviceExtension* device = nullptr;
    Fs* fs = nullptr;
    uint8_t endpoint = 0x82;
    std::mutex m;
    int32_t in_flight = 0;
    Event stopped{Event::Type::Notification, false};
    std::array<std::shared_ptr<usb::Request>, 2> reads;
};

} // namespace halvusb
