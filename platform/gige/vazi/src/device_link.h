// The connection of one device object to its device in the core. Parameters, streams and serial
// ports made over a device share it, so that they keep working after the link was lost and
// recovered (the core device is then a new one) and fail cleanly while it is down.
#pragma once

#include "platform/gige.h"
#include "vazi/result.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace vazi::detail {

// A core status as a result; `what` names the operation for the description.
PvResult from_status(platform::gige::Status status, const std::string& what);

// The status of `request` on `device`, asked again while it goes unanswered (DeviceLink::request).
platform::gige::Status retried(platform::gige::Device& device,
                               const std::function<platform::gige::Status()>& request);

struct DeviceLink {
    mutable std::shared_mutex mutex; // exclusive only while the core device is replaced
    std::shared_ptr<platform::gige::Device> core;
    std::atomic<bool> connected{false};

    bool gige = true;
    std::uint32_t camera_ip = 0, host_ip = 0; // network byte order
    std::string ip_text, mac_text, usb_id;
    // Reports a loss found by a request as the core reports its own: set once by the device
    // object before the link is shared, callable from any thread.
    std::function<void()> report_loss;

    // Runs fn(core device) while connected; NOT_CONNECTED otherwise, also at once when the core
    // device is lost (before the link thread has taken the link down).
    template <class Fn>
    PvResult with_core(Fn&& fn) const {
        std::shared_lock lock(mutex);
        if (!connected || core == nullptr || core->control_lost())
            return {PvResult::Code::NOT_CONNECTED, "the device is not connected"};
        return fn(*core);
    }

    // A request fn(core device) → status while connected, as a result naming `what`. A request
    // left unanswered is no loss by itself: it is asked again every 200 ms until the device
    // answers or the core finds it lost, once silent for its heartbeat time-out (the request
    // waiting then answers NOT_CONNECTED as every later one does), so that a shorter silence
    // passes unseen; two time-outs bound it all should the loss not come.
    template <class Fn>
    PvResult request(const std::string& what, Fn&& fn) const {
        return with_core([&](platform::gige::Device& d) {
            return from_status(noted(d, retried(d, [&] { return fn(d); })), what);
        });
    }

    // Passes on the status of a request on `d`: the loss when the device was lost meanwhile.
    platform::gige::Status noted(platform::gige::Device& d, platform::gige::Status s) const {
        namespace st = platform::gige::status;
        const bool unanswered = s == st::timeout || s == st::receive_error || s == st::send_error;
        return unanswered && d.control_lost() ? st::heartbeat_read_error : s;
    }

    std::shared_ptr<platform::gige::Device> current() const {
        std::shared_lock lock(mutex);
        return connected && core != nullptr && !core->control_lost() ? core : nullptr;
    }
};

// Connected devices of this process, for streams opened by address: GigE Vision devices by IP
// address text, USB3 Vision devices by identifier.
void register_link(const std::shared_ptr<DeviceLink>& link);
void unregister_link(const DeviceLink* link);
std::shared_ptr<DeviceLink> find_link(const std::string& ip_text);
std::shared_ptr<DeviceLink> find_usb_link(const std::string& id);

} // namespace vazi::detail
