// The message channel: event and event-data commands parsed, acknowledged and handed on by its
// thread, with the device's channel registers pointed at its socket.
#include "message_channel.h"

#include "platform/threadname.h"
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vazi::detail {

namespace {

constexpr std::uint32_t kMessagePortRegister = 0x0B00;
constexpr std::uint32_t kMessageAddressRegister = 0x0B10;
constexpr std::uint16_t kEventCmd = 0x00C0, kEventDataCmd = 0x00C2;
constexpr std::size_t kHeader = 8, kEventRecord = 16;
// Events of one EVENT command; more are refused as malformed.
constexpr std::size_t kMaxEventsPerCommand = 64;

std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t{get16(p)} << 16 | get16(p + 2);
}

DeviceEvent record(const std::uint8_t* p) {
    DeviceEvent e;
    e.id = get16(p + 2);
    e.channel = get16(p + 4);
    e.block_id = get16(p + 6);
    e.timestamp = std::uint64_t{get32(p + 8)} << 32 | get32(p + 12);
    return e;
}

} // namespace

bool parse_event_command(const std::uint8_t* p, std::size_t size, std::vector<DeviceEvent>& events,
                         std::vector<std::uint8_t>& ack) {
    events.clear();
    ack.clear();
    if (size < kHeader || p[0] != 0x42)
        return false;
    const std::uint16_t command = get16(p + 2);
    const std::size_t length = get16(p + 4);
    if ((command != kEventCmd && command != kEventDataCmd) || kHeader + length > size)
        return false;
    const std::uint8_t* body = p + kHeader;
    if (command == kEventCmd) {
        if (length == 0 || length % kEventRecord != 0 ||
            length / kEventRecord > kMaxEventsPerCommand)
            return false;
        for (std::size_t at = 0; at < length; at += kEventRecord)
            events.push_back(record(body + at));
    } else {
        if (length < kEventRecord)
            return false;
        DeviceEvent e = record(body);
        e.has_data = true;
        e.data.assign(body + kEventRecord, body + length);
        events.push_back(std::move(e));
    }
    if ((p[1] & 0x01) != 0)
        ack = {0x00, 0x00, 0x00, static_cast<std::uint8_t>((command + 1) & 0xFF),
               0x00, 0x00, p[6], p[7]};
    return true;
}

struct MessageChannel::State {
    platform::UdpSocket socket;
    // Written once to end the thread: it waits on the socket with no time-out, as a device may
    // send no event for hours and a wake-up every few milliseconds costs every stream's CPU.
    int wake = -1;
    std::uint32_t camera_ip = 0;
    Deliver deliver;
    std::atomic<bool> stop{false};
    ~State() { close(wake); }

    void end() {
        stop = true;
        const std::uint64_t one = 1;
        (void)!write(wake, &one, sizeof one);
    }

    void run() {
        platform::set_current_thread_name("vazi-events");
        std::uint8_t packet[1500];
        std::vector<DeviceEvent> events;
        std::vector<std::uint8_t> ack;
        while (!stop) {
            pollfd p[2] = {{socket.fd(), POLLIN, 0}, {wake, POLLIN, 0}};
            // Any event on the socket is read: a pending error (an acknowledgement refused by
            // the peer) is cleared only by the read, and would wake every poll until then.
            if (poll(p, 2, -1) <= 0 || p[0].revents == 0)
                continue;
            const auto got = socket.receive(packet);
            // Events count only from the device itself.
            if (!got || got->size == 0 || got->from.sin_addr.s_addr != camera_ip)
                continue;
            if (!parse_event_command(packet, got->size, events, ack))
                continue;
            if (!ack.empty())
                socket.send(got->from, ack);
            for (const DeviceEvent& e : events)
                if (!stop)
                    deliver(e);
        }
    }
};

std::unique_ptr<MessageChannel> MessageChannel::open(platform::gige::Device& device,
                                                     std::uint32_t camera_ip, std::uint32_t host_ip,
                                                     Deliver deliver) {
    platform::UdpSocket socket = platform::UdpSocket::open({});
    if (!socket.valid() || !socket.bind(platform::ipv4_address(ntohl(host_ip), 0)))
        return nullptr;
    const std::uint16_t port = socket.local_port();
    if (port == 0 ||
        device.write_register(kMessageAddressRegister, ntohl(host_ip)) !=
            platform::gige::status::ok ||
        device.write_register(kMessagePortRegister, port) != platform::gige::status::ok)
        return nullptr;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0)
        return nullptr;
    auto state = std::make_shared<State>();
    state->socket = std::move(socket);
    state->wake = wake;
    state->camera_ip = camera_ip;
    state->deliver = std::move(deliver);
    return std::unique_ptr<MessageChannel>(new MessageChannel(std::move(state)));
}

MessageChannel::MessageChannel(std::shared_ptr<State> state) : state_(std::move(state)) {
    thread_ = std::thread([state = state_] { state->run(); });
}

MessageChannel::~MessageChannel() {
    state_->end();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

} // namespace vazi::detail
