// Core statuses turned into results, and the process's links by address or USB identity, so a
// reconnected device is found again.
#include "device_link.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vazi::detail {

// The text is built before the switch, though st::ok discards it. With what = "read" and a status
// of 0x12 it reads "read failed (status 0x0012)".
PvResult from_status(platform::gige::Status status, const std::string& what) {
    namespace st = platform::gige::status;
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(status));
    const std::string text = what + " failed (status " + code + ")";
    switch (status) {
    case st::ok:
        return {};
    case st::timeout:
        return {PvResult::Code::TIMEOUT, text};
    // DeviceLink::noted turns an unanswered request on a lost device into heartbeat_read_error, so
    // a loss comes out here as NOT_CONNECTED, not TIMEOUT.
    case st::camera_not_init:
    case st::heartbeat_read_error:
        return {PvResult::Code::NOT_CONNECTED, text};
    case st::unknown_feature:
    case st::feature_item_not_available:
        return {PvResult::Code::NOT_FOUND, text};
    case st::access_denied:
    case st::write_protect:
        return {PvResult::Code::ACCESS_DENIED, text};
    case st::invalid_parameter:
    case st::invalid_address:
        return {PvResult::Code::INVALID_PARAMETER, text};
    case st::not_supported:
    case st::not_implemented:
        return {PvResult::Code::NOT_SUPPORTED, text};
    case st::feature_not_float:
        return {PvResult::Code::WRONG_TYPE, text};
    // Also takes receive_error and send_error, which noted leaves as they are while control is
    // still held.
    default:
        return {PvResult::Code::GENERIC_ERROR, text};
    }
}

platform::gige::Status retried(platform::gige::Device& device,
                               const std::function<platform::gige::Status()>& request) {
    // Widened before doubling so that a large time-out cannot wrap in 32 bits; 3000 gives 6000.
    const platform::clock::Deadline deadline(2 * std::uint64_t{device.heartbeat_timeout()});
    platform::gige::Status s = request();
    // Only a timeout is asked again; any other status ends the loop at once. The deadline is
    // checked between attempts, so a request begun just before it may finish after it. Through
    // DeviceLink::request the link's shared lock is held throughout, sleeps included, and
    // replacing the core device has to wait.
    while (s == platform::gige::status::timeout && !device.control_lost() && !deadline.expired()) {
        platform::clock::sleep_ms(200);
        s = request();
    }
    return s;
}

namespace {
std::mutex g_links_mutex;
// Weak, so that the list keeps no link alive; expired entries stay until the next unregister_link.
std::vector<std::weak_ptr<DeviceLink>> g_links;
} // namespace

void register_link(const std::shared_ptr<DeviceLink>& link) {
    std::lock_guard lock(g_links_mutex);
    // Registering a link again leaves its single entry in place.
    for (const auto& w : g_links)
        if (w.lock() == link)
            return;
    g_links.push_back(link);
}

void unregister_link(const DeviceLink* link) {
    std::lock_guard lock(g_links_mutex);
    g_links.erase(std::remove_if(g_links.begin(), g_links.end(),
                                 [&](const std::weak_ptr<DeviceLink>& w) {
                                     // A link already being destroyed no longer locks, so its
                                     // entry goes as an expired one.
                                     auto l = w.lock();
                                     return l == nullptr || l.get() == link;
                                 }),
                  g_links.end());
}

// The link found may be down at the moment, as connected is not checked here.
std::shared_ptr<DeviceLink> find_link(const std::string& ip_text) {
    std::lock_guard lock(g_links_mutex);
    for (const auto& w : g_links)
        if (auto l = w.lock(); l != nullptr && l->gige && l->ip_text == ip_text)
            return l;
    return nullptr;
}

std::shared_ptr<DeviceLink> find_usb_link(const std::string& id) {
    std::lock_guard lock(g_links_mutex);
    for (const auto& w : g_links)
        if (auto l = w.lock(); l != nullptr && !l->gige && l->usb_id == id)
            return l;
    return nullptr;
}

} // namespace vazi::detail
