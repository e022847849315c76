// The host end of a GigE Vision device's message channel: a UDP socket the device's EVENT and
// EVENTDATA commands are sent to (the channel's port and destination registers point at it), a
// thread that acknowledges them and hands each event on.
#pragma once

#include "platform/gige.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vazi::detail {

struct DeviceEvent {
    std::uint16_t id = 0, channel = 0, block_id = 0;
    std::uint64_t timestamp = 0;
    std::vector<std::uint8_t> data; // EVENTDATA only
    bool has_data = false;
};

// Parses one datagram; false for anything but a well-formed EVENT or EVENTDATA command. `ack`
// receives the acknowledgement to send when the device asked for one (empty otherwise).
bool parse_event_command(const std::uint8_t* packet, std::size_t size,
                         std::vector<DeviceEvent>& events, std::vector<std::uint8_t>& ack);

class MessageChannel {
public:
    using Deliver = std::function<void(const DeviceEvent&)>;
    // Points the device's message channel at a socket of `host_ip` (network byte order) and takes
    // the events of `camera_ip` only; null when no socket could be opened or the device refuses.
    static std::unique_ptr<MessageChannel> open(platform::gige::Device& device,
                                                std::uint32_t camera_ip, std::uint32_t host_ip,
                                                Deliver deliver);
    ~MessageChannel();
    MessageChannel(const MessageChannel&) = delete;
    MessageChannel& operator=(const MessageChannel&) = delete;

    struct State;

private:
    explicit MessageChannel(std::shared_ptr<State> state);

    // Shared with the thread, which may outlive the object when a sink drops the channel from
    // inside its own notification.
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace vazi::detail
