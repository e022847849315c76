// The connection of one device object to its device in the core. Parameters, streams and serial
// ports made over a device share it, so that they keep working after the link was lost and
// recovered (the core device is then a new one) and fail cleanly while it is down.
#pragma once

#include "platform/gige.h"
#include "vazi/result.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace vazi::detail {

// A core status as a result; `what` names the operation for the description.
PvResult from_status(platform::gige::Status status, const std::string& what);

struct DeviceLink {
    mutable std::shared_mutex mutex; // exclusive only while the core device is replaced
    std::shared_ptr<platform::gige::Device> core;
    std::atomic<bool> connected{false};

    bool gige = true;
    std::uint32_t camera_ip = 0, host_ip = 0; // network byte order
    std::string ip_text, mac_text, usb_id;

    // Runs fn(core device) while connected; NOT_CONNECTED otherwise.
    template <class Fn>
    PvResult with_core(Fn&& fn) const {
        std::shared_lock lock(mutex);
        if (!connected || core == nullptr)
            return {PvResult::Code::NOT_CONNECTED, "the device is not connected"};
        return fn(*core);
    }

    std::shared_ptr<platform::gige::Device> current() const {
        std::shared_lock lock(mutex);
        return connected ? core : nullptr;
    }
};

// Connected devices of this process, for streams opened by address: GigE Vision devices by IP
// address text, USB3 Vision devices by identifier.
void register_link(const std::shared_ptr<DeviceLink>& link);
void unregister_link(const DeviceLink* link);
std::shared_ptr<DeviceLink> find_link(const std::string& ip_text);
std::shared_ptr<DeviceLink> find_usb_link(const std::string& id);

} // namespace vazi::detail
