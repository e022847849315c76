// A camera opened through the GigE core: GigE Vision and USB3 Vision devices, their memory,
// registers and features, the control channel's heartbeat and the loss of control.
#include "aravis_util.h"
#include "block_accounting.h"
#include "description_check.h"
#include "heartbeat_watch.h"
#include "release_bound.h"
#include "simulated_gev.h"
#include "udp_sockets.h"

#include "platform/clock.h"
#include "platform/udp_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::gige {

using detail::take_error;

namespace {

constexpr const char* kSimulatedPrefix = "VZSIM-U3V-";
constexpr std::uint16_t kSimulatedStreamChannels = 2;

GInetAddress* inet_from_network_order(std::uint32_t address) {
    return g_inet_address_new_from_bytes(reinterpret_cast<const guint8*>(&address),
                                         G_SOCKET_FAMILY_IPV4);
}

unsigned simulated_usb3_count() {
    return simulated::selected("VZ_U3V_SIMULATED", "no simulated USB3 Vision devices").value_or(0);
}

constexpr std::uint32_t kControlPrivilegeRegister = 0x0A00;
constexpr std::uint32_t kPrimaryApplicationIpRegister = 0x0A14;
constexpr std::uint32_t kControlBits = 0x3; // exclusive or control access
// The heartbeat time-out of the GigE Vision standard, until the caller sets another.
constexpr std::uint32_t kDefaultHeartbeatMs = 3000;
// How long the release of a lost camera waits for its answer. The release is sent once; a camera
// back a moment later takes it from its queue all the same and is free for the next connect,
// so the wait is kept short: the program that lets go of the camera waits through it.
constexpr int kLostReleaseAnswerMs = 50;
// How long each closing request of a camera that is not known lost may wait for its answer: one
// that is there answers within milliseconds, and a bound below the core's answer time-out (500 ms)
// sends each once.
constexpr std::uint32_t kReleaseAnswerMs = 400;
// How long a heartbeat read waits for its answer: a camera that is there answers within
// milliseconds, and an unanswered read is followed by the next at once.
constexpr int kBeatAnswerMs = 100;
// How long the address of another application that holds the camera is waited for.
constexpr std::uint32_t kHolderAnswerMs = 300;

bool no_answer(Status s) {
    return s == status::timeout || s == status::receive_error || s == status::send_error;
}

// Tells a camera that this host lets go of its control, once, from the control channel's own
// address and port (the camera knows its controller by them), now that the core has closed that
// channel. For a camera lost to silence, whose channel sends nothing more.
void send_release(const detail::UdpSocket& control, std::uint32_t camera_ip) {
    UdpSocket socket = UdpSocket::open({});
    if (!socket.valid() || !socket.bind(ipv4_address(ntohl(control.address), control.port)))
        return;
    // A write register command of key 0x42 asking for an acknowledge, request ID 1.
    std::array<std::uint8_t, 16> command = {0x42, 0x01, 0x00, 0x82, 0x00, 0x08, 0x00, 0x01,
                                            0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00};
    if (!socket.send(ipv4_address(ntohl(camera_ip), 3956), command))
        return;
    pollfd p{socket.fd(), POLLIN, 0};
    if (poll(&p, 1, kLostReleaseAnswerMs) > 0) {
        std::array<std::uint8_t, 64> answer{};
        socket.receive(answer);
    }
}

} // namespace

struct Device::Impl {
    ArvDevice* device = nullptr;
    bool gige = false;
    std::unique_ptr<Features> features;
    std::mutex mutex;
    std::function<void()> lost_handler;
    std::atomic<bool> lost{false};
    gulong lost_signal = 0;
    bool packet_socket = false;
    std::string simulated_id; // empty unless a simulated USB3 Vision device
    // The core's control channel socket of a GigE Vision device, when it could be told apart.
    std::optional<detail::UdpSocket> control_socket;
    std::uint32_t camera_ip = 0; // network byte order
    UdpSocket beat_socket;       // the watch's thread alone
    std::uint16_t beat_id = 0;
    // The silence rule of a GigE Vision device; the core's own loss report stands for it
    // elsewhere.
    std::unique_ptr<detail::HeartbeatWatch> watch;

    // Once the device is lost, every request the core makes of it (a stream's or the device's
    // own release, a register access still asked for) would wait out the core's answer time-out
    // and retries for a device that cannot answer: the control channel stops sending instead,
    // so that they fail at once.
    void end_control() {
        if (control_socket)
            detail::shut_down(*control_socket);
    }

    ~Impl() {
        // A camera that fell silent shortly before and is not lost yet would cost the release
        // (and the heartbeat read under way) the core's retries.
        const ReleaseBound bound = !lost && control_socket
                                       ? detail::release_bound(*control_socket, kReleaseAnswerMs)
                                       : detail::no_release_bound();
        if (watch)
            watch->stop();
        features.reset();
        if (device != nullptr) {
            if (lost_signal != 0)
                g_signal_handler_disconnect(device, lost_signal);
            g_object_unref(device);
        }
        if (lost && control_socket)
            send_release(*control_socket, camera_ip);
    }

    // One request of the caller's to a GigE Vision device, bracketed for the silence rule.
    template <class Fn>
    Status request(Fn&& fn) {
        if (lost)
            return status::heartbeat_read_error;
        if (!watch)
            return fn();
        const std::uint64_t id = watch->begin();
        const Status s = fn();
        watch->end(id, !no_answer(s));
        return s;
    }

    // The watch's heartbeat: the control register, read through a socket of its own, so that
    // it neither waits behind the caller's requests on the core's control channel nor holds them
    // up, and so that it ends within its own short answer time-out however long the core would
    // wait. The core's own heartbeat keeps the camera's control; should it have given up after a
    // silence shorter than the caller's time-out, a camera that answers with our control gets
    // it taken again, so that the core's heartbeat goes on.
    detail::Beat beat() {
        if (lost)
            return detail::Beat::unanswered;
        if (!beat_socket.valid()) {
            // From the control channel's interface where it is known, else as the routing goes.
            const std::uint32_t from = control_socket ? ntohl(control_socket->address) : 0;
            beat_socket = UdpSocket::open({});
            if (!beat_socket.valid() || !beat_socket.bind(ipv4_address(from, 0)))
                return detail::Beat::unanswered;
        }
        const std::uint16_t id = ++beat_id == 0 ? ++beat_id : beat_id;
        // A read register command of key 0x42 asking for an acknowledge, of the control register.
        std::array<std::uint8_t, 12> command = {0x42, 0x01, 0x00, 0x80, 0x00, 0x04,
                                                0x00, 0x00, 0x00, 0x00, 0x0A, 0x00};
        command[6] = static_cast<std::uint8_t>(id >> 8);
        command[7] = static_cast<std::uint8_t>(id);
        if (!beat_socket.send(ipv4_address(ntohl(camera_ip), 3956), command))
            return detail::Beat::unanswered;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kBeatAnswerMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return detail::Beat::unanswered;
            pollfd p{beat_socket.fd(), POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            std::array<std::uint8_t, 64> answer{};
            const auto got = beat_socket.receive(answer);
            // An acknowledge of this read: status, 0x0081, length, the request's ID, the value.
            if (!got || got->size < 8 || answer[2] != 0x00 || answer[3] != 0x81 ||
                (answer[6] << 8 | answer[7]) != id)
                continue;
            const std::uint16_t status = static_cast<std::uint16_t>(answer[0] << 8 | answer[1]);
            if (status != 0 || got->size < 12)
                return detail::Beat::controlled; // a refusal is an answer all the same
            const std::uint32_t value = static_cast<std::uint32_t>(answer[8]) << 24 |
                                        static_cast<std::uint32_t>(answer[9]) << 16 |
                                        static_cast<std::uint32_t>(answer[10]) << 8 | answer[11];
            if ((value & kControlBits) == 0)
                return detail::Beat::control_gone;
            if (!arv_gv_device_is_controller(ARV_GV_DEVICE(device)))
                arv_gv_device_take_control(ARV_GV_DEVICE(device), nullptr);
            return detail::Beat::controlled;
        }
    }

    static void on_control_lost(ArvDevice*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // The core's heartbeat gives up after a silence of its own measure: the watch holds to
        // the caller's time-out and finds out whether the camera still answers.
        if (self->watch)
            return;
        self->report_loss();
    }

    void report_loss() {
        if (lost.exchange(true))
            return; // already reported
        end_control();
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex);
            handler = lost_handler;
        }
        if (handler)
            handler();
    }
};

namespace {
// The device's description loaded and free of reference rings, which the feature library would
// follow without end.
bool description_is_usable(ArvDevice* device) {
    if (arv_device_get_genicam(device) == nullptr)
        return false;
    size_t size = 0;
    const char* xml = arv_device_get_genicam_xml(device, &size);
    return xml != nullptr && !detail::has_reference_cycle(xml, size);
}

std::unique_ptr<Device> wrap_device(ArvDevice* device, bool gige) {
    auto impl = std::make_unique<Device::Impl>();
    impl->device = device;
    impl->gige = gige;
    ArvGc* gc = arv_device_get_genicam(device);
    impl->features = detail::wrap_features(gc, G_OBJECT(g_object_ref(device)));
    auto result = std::make_unique<Device>(std::move(impl));
    return result;
}

// Why a device could not be opened: the error's status (freeing it), camera_not_init when
// there is none or it names no feature.
Status open_failure(GError*& error) {
    const Status s =
        error != nullptr ? take_error(error, status::camera_not_init) : status::camera_not_init;
    return s == status::unknown_feature ? status::camera_not_init : s;
}
} // namespace

Device::Device(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    impl_->lost_signal = g_signal_connect(impl_->device, "control-lost",
                                          G_CALLBACK(&Impl::on_control_lost), impl_.get());
}

Device::~Device() = default;

std::unique_ptr<Device> Device::open_gige(std::uint32_t camera_ip, std::uint32_t host_ip,
                                          Status& status) {
    std::string refusal;
    return open_gige(camera_ip, host_ip, status, refusal);
}

std::unique_ptr<Device> Device::open_gige(std::uint32_t camera_ip, std::uint32_t host_ip,
                                          Status& status, std::string& refusal) {
    refusal.clear();
    GInetAddress* host = inet_from_network_order(host_ip);
    GInetAddress* camera = inet_from_network_order(camera_ip);
    GError* error = nullptr;
    // The core opens the control channel's socket inside the call, bound to the host
    // interface; one open at a time here, so that this one's socket is the only new one.
    static std::mutex opening;
    std::unique_lock one_open(opening);
    const std::vector<detail::UdpSocket> before = detail::udp_sockets();
    ArvDevice* device = arv_gv_device_new(host, camera, &error);
    const std::optional<detail::UdpSocket> control =
        device != nullptr ? detail::one_new_socket(before, detail::udp_sockets(), host_ip)
                          : std::nullopt;
    one_open.unlock();
    g_object_unref(host);
    g_object_unref(camera);
    if (device == nullptr) {
        status = open_failure(error);
        return nullptr;
    }
    g_clear_error(&error);
    // The core opens a device it could not take control of: another host holds it, and every
    // write and the stream would be refused later.
    if (!arv_gv_device_is_controller(ARV_GV_DEVICE(device))) {
        refusal = "another application controls the camera";
        if (control) {
            {
                // A camera that answers no read of a host without control costs no more.
                ReleaseBound bound = detail::release_bound(*control, kHolderAnswerMs);
                GError* read_error = nullptr;
                guint32 ip = 0;
                if (arv_device_read_register(device, kPrimaryApplicationIpRegister, &ip,
                                             &read_error) &&
                    ip != 0) {
                    char text[INET_ADDRSTRLEN] = "";
                    const in_addr a{htonl(ip)};
                    if (inet_ntop(AF_INET, &a, text, sizeof text) != nullptr)
                        refusal += std::string(" (") + text + ")";
                }
                g_clear_error(&read_error);
            }
            // Control never held is not released: the core would send the release through all
            // its retries to a camera that answers no write of ours.
            detail::shut_down(*control);
        }
        g_object_unref(device);
        status = status::access_denied;
        return nullptr;
    }
    if (!description_is_usable(device)) {
        g_object_unref(device);
        status = status::xml_read_error;
        return nullptr;
    }
    status = status::ok;
    auto opened = wrap_device(device, true);
    Impl* impl = opened->impl_.get();
    impl->control_socket = control;
    impl->camera_ip = camera_ip;
    impl->watch = std::make_unique<detail::HeartbeatWatch>(
        kDefaultHeartbeatMs, [impl] { return impl->beat(); }, [impl] { impl->report_loss(); });
    return opened;
}

std::unique_ptr<Device> Device::open_usb3(const std::string& id, Status& status) {
    GError* error = nullptr;
    ArvDevice* device = nullptr;
    if (id.rfind(kSimulatedPrefix, 0) == 0) {
        const unsigned n = static_cast<unsigned>(
            std::strtoul(id.c_str() + std::strlen(kSimulatedPrefix), nullptr, 10));
        if (n >= 1 && n <= simulated_usb3_count())
            device = arv_fake_device_new(id.c_str(), &error);
    } else {
        device = arv_interface_open_device(arv_uv_interface_get_instance(), id.c_str(), &error);
    }
    if (device == nullptr) {
        status = open_failure(error);
        return nullptr;
    }
    g_clear_error(&error);
    if (!description_is_usable(device)) {
        g_object_unref(device);
        status = status::xml_read_error;
        return nullptr;
    }
    status = status::ok;
    auto opened = wrap_device(device, false);
    if (ARV_IS_FAKE_DEVICE(device))
        opened->impl_->simulated_id = id;
    return opened;
}

std::vector<Usb3DeviceInfo> Device::enumerate_usb3() {
    std::vector<Usb3DeviceInfo> out;
    ArvInterface* uv = arv_uv_interface_get_instance();
    arv_interface_update_device_list(uv);
    auto text = [](const char* s) { return std::string(s != nullptr ? s : ""); };
    for (unsigned i = 0; i < arv_interface_get_n_devices(uv); ++i) {
        Usb3DeviceInfo info;
        info.id = text(arv_interface_get_device_id(uv, i));
        info.vendor = text(arv_interface_get_device_vendor(uv, i));
        info.model = text(arv_interface_get_device_model(uv, i));
        info.serial = text(arv_interface_get_device_serial_nbr(uv, i));
        out.push_back(std::move(info));
    }
    for (unsigned n = 1; n <= simulated_usb3_count(); ++n) {
        Usb3DeviceInfo info;
        info.id = kSimulatedPrefix + std::to_string(n);
        info.vendor = "Aravis";
        info.model = "Fake";
        info.serial = info.id;
        info.version = "1.0";
        out.push_back(std::move(info));
    }
    return out;
}

bool Device::is_gige() const {
    return impl_->gige;
}

Features& Device::features() {
    return *impl_->features;
}

Status Device::read_memory(std::uint64_t address, std::uint32_t size, void* buffer) {
    return impl_->request([&] {
        GError* error = nullptr;
        arv_device_read_memory(impl_->device, address, size, buffer, &error);
        return take_error(error, status::receive_error);
    });
}

Status Device::write_memory(std::uint64_t address, std::uint32_t size, const void* buffer) {
    return impl_->request([&] {
        GError* error = nullptr;
        arv_device_write_memory(impl_->device, address, size, const_cast<void*>(buffer), &error);
        return take_error(error, status::send_error);
    });
}

Status Device::read_register(std::uint64_t address, std::uint32_t& value) {
    return impl_->request([&] {
        GError* error = nullptr;
        guint32 v = 0;
        arv_device_read_register(impl_->device, address, &v, &error);
        value = v;
        return take_error(error, status::receive_error);
    });
}

Status Device::write_register(std::uint64_t address, std::uint32_t value) {
    return impl_->request([&] {
        GError* error = nullptr;
        arv_device_write_register(impl_->device, address, value, &error);
        return take_error(error, status::send_error);
    });
}

std::string Device::genicam_xml() {
    size_t size = 0;
    const char* xml = arv_device_get_genicam_xml(impl_->device, &size);
    return xml != nullptr ? std::string(xml, size) : std::string();
}

void Device::set_control_lost_handler(std::function<void()> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->lost_handler = std::move(handler);
}

bool Device::control_lost() const {
    return impl_->lost;
}

bool Device::mark_lost() {
    if (impl_->lost.exchange(true))
        return false;
    impl_->end_control();
    return true;
}

void Device::set_heartbeat_timeout(std::uint32_t timeout_ms) {
    if (impl_->watch && timeout_ms != 0)
        impl_->watch->set_timeout(timeout_ms);
}

std::uint32_t Device::heartbeat_timeout() const {
    return impl_->watch ? impl_->watch->timeout() : 0;
}

ReleaseBound Device::bound_release(std::uint32_t answer_ms) {
    if (impl_->lost || !impl_->control_socket)
        return detail::no_release_bound();
    return detail::release_bound(*impl_->control_socket, answer_ms);
}

Status Device::set_packet_size(std::uint32_t size) {
    if (!impl_->gige)
        return status::not_supported;
    GError* error = nullptr;
    arv_gv_device_set_packet_size(ARV_GV_DEVICE(impl_->device), static_cast<gint>(size), &error);
    return take_error(error, status::send_error);
}

Status Device::packet_size(std::uint32_t& size) {
    if (!impl_->gige)
        return status::not_supported;
    GError* error = nullptr;
    size = arv_gv_device_get_packet_size(ARV_GV_DEVICE(impl_->device), &error);
    return take_error(error, status::receive_error);
}

Status Device::find_max_packet_size(std::uint32_t max_size, std::uint32_t min_size,
                                    std::uint32_t& size) {
    if (!impl_->gige)
        return status::not_supported;
    GError* error = nullptr;
    const guint found = arv_gv_device_auto_packet_size(ARV_GV_DEVICE(impl_->device), &error);
    const Status s = take_error(error, status::timeout);
    if (s != status::ok)
        return s;
    if (found == 0 || (min_size != 0 && found < min_size))
        return status::timeout;
    size = max_size != 0 ? std::min<std::uint32_t>(found, max_size) : found;
    return status::ok;
}

void Device::set_packet_socket(bool on) {
    impl_->packet_socket = on;
}
bool Device::packet_socket() const {
    return impl_->packet_socket;
}

// ---------------------------------------------------------------------------------------------

namespace {
// Automatic stream socket buffer: this many of the largest pool buffer, within the bounds below.
// The system's default receive buffer holds a fraction of one megapixel frame, so a receive
// thread that is off the CPU for a moment loses most of the next frame.
constexpr std::size_t kSocketBufferFrames = 4;
constexpr std::size_t kMinSocketBuffer = 2u << 20;
constexpr std::size_t kMaxSocketBuffer = 1u << 30;
// How long a handed-out incomplete block's packet count is waited for: the stream records it
// right after handing the buffer over.
constexpr std::uint32_t kCloseRecordWaitMs = 500;

// The core gives its stream socket a fixed buffer only when the first frame begins, after that
// frame's first packets have queued in the default buffer. The socket is found here instead, by
// the local UDP port the core reports, so that it is sized before acquisition starts.
int find_udp_socket(std::uint16_t port) {
    if (port == 0)
        return -1;
    for (const detail::UdpSocket& s : detail::udp_sockets())
        if (s.port == port)
            return s.fd;
    return -1;
}

// Sets the receive buffer; a process allowed to (CAP_NET_ADMIN) goes beyond the system's
// limit for unprivileged sockets. Returns the size in effect (the kernel counts double).
std::size_t set_receive_buffer(int fd, std::size_t size) {
    const int value = static_cast<int>(size);
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &value, sizeof value) != 0 &&
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, sizeof value) != 0)
        return 0;
    int actual = 0;
    socklen_t length = sizeof actual;
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &actual, &length) != 0 || actual <= 0)
        return 0;
    return static_cast<std::size_t>(actual) / 2;
}
} // namespace

// Where a buffer of a stream that copies goes: the owner's memory, its tag, and the clearing it
// was given in.
struct BufferTarget {
    std::uint8_t* memory;
    std::size_t size;
    std::uintptr_t tag;
    std::uint64_t generation;
};

#if defined(__SANITIZE_THREAD__)
#define VZ_GIGE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VZ_GIGE_THREAD_SANITIZER 1
#endif
#endif
#ifdef VZ_GIGE_THREAD_SANITIZER
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// Buffers pass between the owner's threads and the stream's receiving thread through the
// library's queues, whose locks the thread sanitizer does not see. Under it, each side passes
// this point as it hands a buffer on or takes one up (the receiving thread in the stream's
// callback), so that the fill of a buffer is ordered before its reader, and the reader's use
// before the next fill, in a primitive of ours. Elsewhere the queues' own locks order them, and
// the mark would only move its cache line between the two threads four times a frame.
struct Handover {
    std::atomic<std::uint64_t> count{0};
    void pass() {
        if constexpr (kThreadSanitizer)
            count.fetch_add(1, std::memory_order_acq_rel);
    }
    static void on_stream_thread(void* self, ArvStreamCallbackType type, ArvBuffer*) {
        if (type == ARV_STREAM_CALLBACK_TYPE_START_BUFFER ||
            type == ARV_STREAM_CALLBACK_TYPE_BUFFER_DONE)
            static_cast<Handover*>(self)->pass();
    }
};

struct Stream::Impl {
    ArvStream* stream = nullptr;
    ArvDevice* source = nullptr; // a channel's own device, released after the stream
    Handover handover;           // outlives the receiving thread, which the stream's release ends
    bool gige = false;
    // A stream whose receiving thread is not stopped keeps the buffers waiting for data through
    // a clearing, and would go on filling memory its owner has freed since: such a stream fills
    // memory of its own and copies each frame into the owner's buffer, dropping the frames of
    // buffers given before the last clearing.
    bool copies = false;
    std::atomic<std::uint64_t> generation{0};
    // Held from a frame's generation check to the end of its copy, and while a clearing counts
    // up: once clear_buffers returns, nothing copies into memory its owner got back.
    std::mutex copy_mutex;
    bool resend_supported = false;
    std::size_t socket_buffer_request = 0; // 0: automatic
    std::size_t socket_request_applied = 0;
    std::size_t socket_buffer = 0; // size in effect
    std::size_t largest_buffer = 0;
    int underruns_info = -1; // the core's "n_underruns" counter, by index
    // The missing packets of the core's total already handed out with a frame.
    std::mutex missing_mutex;
    std::uint64_t missing_seen = 0;
    // GigE Vision: the packets each block took, for an exact count of those it lacks. Outlives
    // the stream's thread, which feeds it.
    std::unique_ptr<detail::StreamAccounting> accounting;
    // The underruns at the start of the block popped last, and its buffer (underruns_at_start).
    mutable std::mutex last_popped_mutex;
    const void* last_popped = nullptr;
    std::optional<std::uint64_t> last_underruns_at_start;
    // Frames handed out; the rate is worked out from them when the statistics are read, over a
    // second at least, so that a retrieval reads no clock for it.
    std::atomic<std::uint64_t> frames_out{0};
    mutable std::mutex rate_mutex; // what follows
    mutable std::uint64_t rate_window_start_ms = 0, rate_window_frames = 0;
    mutable double fps = 0;
    // A waiting pop sleeps on this until the stream hands a buffer out or wake() is called, so
    // that it wakes for those alone, however long it waits.
    std::mutex arrival_mutex;
    std::condition_variable arrival;

    // The stream's receiving thread after each buffer it hands out (the library's signal, sent
    // once the buffer is in the output queue).
    static void on_new_buffer(ArvStream*, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        { std::lock_guard lock(impl->arrival_mutex); }
        impl->arrival.notify_all();
    }

    // The stream's receiving thread at each buffer and block event: the hand-over mark, then the
    // block accounting.
    static void on_stream_thread(void* self, ArvStreamCallbackType type, ArvBuffer* buffer) {
        auto* impl = static_cast<Impl*>(self);
        Handover::on_stream_thread(&impl->handover, type, buffer);
        if (impl->accounting)
            detail::StreamAccounting::on_stream_event(impl->accounting.get(), type, buffer);
    }

    // The next buffer the stream has filled within `timeout_ms`, or null (also once `give_up`
    // holds).
    ArvBuffer* wait_buffer(std::uint32_t timeout_ms, const std::function<bool()>& give_up);
    // The frame's image fields, counts and status from the filled buffer.
    Status finish_frame(ArvBuffer* buffer, Frame& frame);

    ~Impl() {
        if (stream != nullptr) {
            arv_stream_set_emit_signals(stream, FALSE);
            g_object_unref(stream);
        }
        if (source != nullptr)
            g_object_unref(source);
    }

    void apply_socket_buffer() {
        if (!gige)
            return;
        std::size_t size = socket_buffer_request;
        if (size == 0) {
            if (largest_buffer == 0)
                return;
            size = std::clamp(largest_buffer * kSocketBufferFrames, kMinSocketBuffer,
                              kMaxSocketBuffer);
        }
        size = std::min(size, kMaxSocketBuffer);
        if (size == socket_request_applied)
            return;
        socket_request_applied = size;
        const int fd = find_udp_socket(arv_gv_stream_get_port(ARV_GV_STREAM(stream)));
        if (fd >= 0) {
            // Ours alone from now on: the core's own setting stays off so that it does not
            // shrink the buffer back to the unprivileged limit when a frame begins.
            g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED,
                         "socket-buffer-size", 0, nullptr);
            socket_buffer = set_receive_buffer(fd, size);
            if (socket_buffer != 0)
                return;
        }
        socket_buffer = size;
        g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED,
                     "socket-buffer-size", static_cast<gint>(size), nullptr);
    }
};

Stream::Stream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Stream::~Stream() = default;

std::uint16_t Device::stream_channels() const {
    return impl_->simulated_id.empty() ? 1 : kSimulatedStreamChannels;
}

std::unique_ptr<Stream> Device::open_stream(Status& status, std::uint16_t channel) {
    if (channel >= stream_channels()) {
        status = status::invalid_parameter;
        return nullptr;
    }
    // Its requests would fail at once, and the failure would read as the socket's.
    if (impl_->lost) {
        status = status::heartbeat_read_error;
        return nullptr;
    }
    if (impl_->gige)
        arv_gv_device_set_stream_options(ARV_GV_DEVICE(impl_->device),
                                         impl_->packet_socket
                                             ? ARV_GV_STREAM_OPTION_NONE
                                             : ARV_GV_STREAM_OPTION_PACKET_SOCKET_DISABLED);
    GError* error = nullptr;
    auto impl = std::make_unique<Stream::Impl>();
    if (impl_->gige) {
        impl->accounting = std::make_unique<detail::StreamAccounting>();
        impl->accounting->packet_size =
            arv_gv_device_get_packet_size(ARV_GV_DEVICE(impl_->device), &error);
        // The camera did not answer the first request of the set-up through the core's
        // retries: each request after it would wait them out again, and the failure would blame
        // the stream's socket.
        if (take_error(error, status::ok) == status::timeout) {
            status = status::timeout;
            return nullptr;
        }
    }
    // The simulated device's further channels are cameras of their own with the same
    // description, so that each channel counts its own frames; the controlled camera's
    // features drive channel 0.
    ArvDevice* source = nullptr; // owned; null for the device itself
    if (channel != 0) {
        source = arv_fake_device_new(impl_->simulated_id.c_str(), &error);
        if (source == nullptr) {
            status = open_failure(error);
            return nullptr;
        }
        g_clear_error(&error);
    }
    ArvStream* stream =
        arv_device_create_stream(source != nullptr ? source : impl_->device,
                                 &Stream::Impl::on_stream_thread, impl.get(), &error);
    if (stream == nullptr) {
        if (source != nullptr)
            g_object_unref(source);
        status = take_error(error, status::cannot_create_socket);
        if (status == status::ok)
            status = status::cannot_create_socket;
        return nullptr;
    }
    g_clear_error(&error);
    impl->stream = stream;
    impl->source = source;
    impl->gige = impl_->gige;
    if (impl->accounting)
        impl->accounting->attach(stream);
    // The simulated USB3 camera's stream: stopping its thread while it runs corrupts the
    // library's queues, so it is never stopped.
    impl->copies = ARV_STREAM_GET_CLASS(stream)->stop_thread == nullptr ||
                   G_TYPE_CHECK_INSTANCE_TYPE(stream, ARV_TYPE_FAKE_STREAM);
    if (impl->gige) {
        // The core turns packet resend off for a device that does not announce it.
        ArvGvStreamPacketResend resend = ARV_GV_STREAM_PACKET_RESEND_NEVER;
        g_object_get(stream, "packet-resend", &resend, nullptr);
        impl->resend_supported = resend != ARV_GV_STREAM_PACKET_RESEND_NEVER;
    }
    for (unsigned i = 0, n = arv_stream_get_n_infos(stream); i < n; ++i) {
        const char* name = arv_stream_get_info_name(stream, i);
        if (name != nullptr && std::strcmp(name, "n_underruns") == 0 &&
            arv_stream_get_info_type(stream, i) == G_TYPE_UINT64)
            impl->underruns_info = static_cast<int>(i);
    }
    impl->rate_window_start_ms = clock::now_ms();
    // Turned off again before the stream goes (~Impl): the signal then no longer runs.
    g_signal_connect(stream, "new-buffer", G_CALLBACK(&Stream::Impl::on_new_buffer), impl.get());
    arv_stream_set_emit_signals(stream, TRUE);
    status = status::ok;
    return std::make_unique<Stream>(std::move(impl));
}

void Stream::add_buffer(std::size_t size, void* memory, std::uintptr_t tag) {
    ArvBuffer* buffer = nullptr;
    if (impl_->copies) {
        auto* target = new BufferTarget{static_cast<std::uint8_t*>(memory), size, tag,
                                        impl_->generation.load()};
        buffer = arv_buffer_new_full(size, nullptr, target,
                                     [](gpointer p) { delete static_cast<BufferTarget*>(p); });
    } else {
        buffer = arv_buffer_new_full(size, memory, reinterpret_cast<gpointer>(tag), nullptr);
    }
    if (size > impl_->largest_buffer) {
        impl_->largest_buffer = size;
        if (impl_->accounting)
            impl_->accounting->block_bytes = size;
        impl_->apply_socket_buffer();
    }
    impl_->handover.pass();
    arv_stream_push_buffer(impl_->stream, buffer);
}

void Stream::clear_buffers() {
    if (impl_->copies) {
        // Buffers still waiting for data are dropped when they come out.
        std::lock_guard lock(impl_->copy_mutex);
        ++impl_->generation;
    }
    while (ArvBuffer* buffer = arv_stream_try_pop_buffer(impl_->stream))
        g_object_unref(buffer);
    if (impl_->accounting) {
        impl_->accounting->blocks.forget();
        impl_->accounting->forget_starts();
    }
    if (impl_->copies)
        return;
    // Buffers still waiting for data are returned once the stream is idle.
    gint input = 0, output = 0;
    arv_stream_get_n_buffers(impl_->stream, &input, &output);
    if (input > 0) {
        arv_stream_stop_thread(impl_->stream, TRUE);
        arv_stream_start_thread(impl_->stream);
    }
}

Status Stream::pop(std::uint32_t timeout_ms, Frame& frame, const std::function<bool()>& give_up) {
    ArvBuffer* buffer = nullptr;
    std::unique_lock<std::mutex> copying;
    if (!impl_->copies) {
        buffer = impl_->wait_buffer(timeout_ms, give_up);
    } else {
        const clock::Deadline overall(timeout_ms);
        for (;;) {
            buffer = impl_->wait_buffer(timeout_ms, give_up);
            if (buffer == nullptr)
                break;
            impl_->handover.pass(); // before the target the owner gave with the buffer is read
            copying = std::unique_lock(impl_->copy_mutex);
            const auto* target = static_cast<const BufferTarget*>(arv_buffer_get_user_data(buffer));
            if (target->generation == impl_->generation.load())
                break;
            copying.unlock();
            g_object_unref(buffer); // given before the last clearing: its owner let go of it
            buffer = nullptr;
            if (overall.expired() || (give_up && give_up()))
                break;
            timeout_ms =
                static_cast<std::uint32_t>(std::max<std::uint64_t>(overall.remaining_ms(), 1));
        }
    }
    if (buffer == nullptr)
        return status::timeout;
    impl_->handover.pass();

    frame = Frame{};
    frame.handle = buffer;
    frame.frameId = arv_buffer_get_frame_id(buffer);
    frame.timestamp = arv_buffer_get_timestamp(buffer);
    size_t size = 0;
    const auto* data = static_cast<const std::uint8_t*>(arv_buffer_get_data(buffer, &size));
    if (impl_->copies) {
        const auto* target = static_cast<const BufferTarget*>(arv_buffer_get_user_data(buffer));
        frame.tag = target->tag;
        if (target->memory != nullptr) {
            size = std::min(size, target->size);
            std::memcpy(target->memory, data, size);
            data = target->memory;
        }
        copying.unlock();
    } else {
        frame.tag = reinterpret_cast<std::uintptr_t>(arv_buffer_get_user_data(buffer));
    }
    frame.data = data;
    frame.size = size;
    return impl_->finish_frame(buffer, frame);
}

ArvBuffer* Stream::Impl::wait_buffer(std::uint32_t timeout_ms,
                                     const std::function<bool()>& give_up) {
    // On the virtual clock the camera, which sends in real time, gets the clock's grace before
    // the wait runs out at once, as every timed wait on that clock does. On the real clock the
    // wait sleeps through: a retrieval wakes for its frame or wake(), not every few milliseconds.
    ArvBuffer* buffer = nullptr;
    std::unique_lock lock(arrival_mutex);
    clock::wait_for(lock, arrival, timeout_ms, [&] {
        buffer = arv_stream_try_pop_buffer(stream);
        return buffer != nullptr || (give_up && give_up());
    });
    return buffer;
}

void Stream::wake() {
    { std::lock_guard lock(impl_->arrival_mutex); }
    impl_->arrival.notify_all();
}

Status Stream::Impl::finish_frame(ArvBuffer* buffer, Frame& frame) {
    const ArvBufferStatus buffer_status = arv_buffer_get_status(buffer);
    if (buffer_status == ARV_BUFFER_STATUS_SUCCESS &&
        arv_buffer_get_payload_type(buffer) == ARV_BUFFER_PAYLOAD_TYPE_IMAGE) {
        gint x = 0, y = 0, w = 0, h = 0;
        arv_buffer_get_image_region(buffer, &x, &y, &w, &h);
        gint px = 0, py = 0;
        arv_buffer_get_image_padding(buffer, &px, &py);
        frame.pixelType = arv_buffer_get_image_pixel_format(buffer);
        frame.width = static_cast<std::uint32_t>(std::max(w, 0));
        frame.height = static_cast<std::uint32_t>(std::max(h, 0));
        frame.offsetX = static_cast<std::uint32_t>(std::max(x, 0));
        frame.offsetY = static_cast<std::uint32_t>(std::max(y, 0));
        frame.paddingX = static_cast<std::uint16_t>(std::max(px, 0));
        frame.paddingY = static_cast<std::uint16_t>(std::max(py, 0));
    }

    // The block's own count; the core's total runs from each block's first hole to its end.
    const bool whole =
        buffer_status == ARV_BUFFER_STATUS_SUCCESS || buffer_status == ARV_BUFFER_STATUS_ABORTED;
    std::optional<std::uint32_t> counted;
    std::optional<std::uint64_t> underruns_at_start;
    if (accounting) {
        counted = whole ? 0 : accounting->blocks.take_missing(buffer, kCloseRecordWaitMs);
        underruns_at_start = accounting->take_underruns_at_start(buffer, kCloseRecordWaitMs);
    }
    {
        std::lock_guard lock(last_popped_mutex);
        last_popped = buffer;
        last_underruns_at_start = underruns_at_start;
    }
    // The core's total grows only by the blocks it closes incomplete: read for those alone, the
    // difference since the last one is what the blocks closed meanwhile lacked.
    std::uint64_t delta = 0;
    if (gige && !whole) {
        std::uint64_t missing_total = 0;
        guint64 resent = 0;
        arv_gv_stream_get_statistics(ARV_GV_STREAM(stream), &resent, &missing_total);
        std::lock_guard lock(missing_mutex);
        delta = missing_total >= missing_seen ? missing_total - missing_seen : 0;
        missing_seen = missing_total;
    }
    frame.missingPackets =
        counted.value_or(static_cast<std::uint32_t>(std::min<std::uint64_t>(delta, 0xFFFFFFFFu)));
    frames_out.fetch_add(1, std::memory_order_relaxed);
    switch (buffer_status) {
    case ARV_BUFFER_STATUS_SUCCESS:
        return status::ok;
    case ARV_BUFFER_STATUS_SIZE_MISMATCH:
        return status::header_mismatch;
    case ARV_BUFFER_STATUS_MISSING_PACKETS:
    case ARV_BUFFER_STATUS_TIMEOUT: // kept for the frame retention, still incomplete
        frame.missingPackets = std::max<std::uint32_t>(frame.missingPackets, 1);
        return status::grab_error;
    default:
        return status::grab_error;
    }
}

void Stream::discard(const Frame& frame) {
    if (frame.handle != nullptr)
        g_object_unref(static_cast<ArvBuffer*>(frame.handle));
}

void Stream::requeue(const Frame& frame) {
    if (frame.handle == nullptr)
        return;
    auto* buffer = static_cast<ArvBuffer*>(frame.handle);
    // A buffer handed out stayed its owner's through a clearing: it counts from now on.
    if (impl_->copies)
        // Ours: given to the buffer by add_buffer.
        const_cast<BufferTarget*>(
            static_cast<const BufferTarget*>(arv_buffer_get_user_data(buffer)))
            ->generation = impl_->generation.load();
    impl_->handover.pass();
    arv_stream_push_buffer(impl_->stream, buffer);
}

void Stream::set_packet_resend(bool on) {
    if (impl_->gige)
        g_object_set(impl_->stream, "packet-resend",
                     on && impl_->resend_supported ? ARV_GV_STREAM_PACKET_RESEND_ALWAYS
                                                   : ARV_GV_STREAM_PACKET_RESEND_NEVER,
                     nullptr);
}

bool Stream::packet_resend() const {
    if (!impl_->gige)
        return false;
    ArvGvStreamPacketResend resend = ARV_GV_STREAM_PACKET_RESEND_NEVER;
    g_object_get(impl_->stream, "packet-resend", &resend, nullptr);
    return resend != ARV_GV_STREAM_PACKET_RESEND_NEVER;
}

bool Stream::packet_resend_supported() const {
    return impl_->resend_supported;
}

void Stream::set_socket_buffer(std::size_t bytes) {
    impl_->socket_buffer_request = bytes;
    impl_->apply_socket_buffer();
}

std::size_t Stream::socket_buffer() const {
    return impl_->socket_buffer;
}

namespace {
// Sets an unsigned stream property given in milliseconds (the core's unit is microseconds),
// held to the range the property accepts.
void set_microseconds(ArvStream* stream, const char* name, std::uint32_t ms) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(stream), name);
    if (spec == nullptr || !G_IS_PARAM_SPEC_UINT(spec))
        return;
    const auto* range = G_PARAM_SPEC_UINT(spec);
    const std::uint64_t us = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(ms) * 1000u,
                                                       range->minimum, range->maximum);
    g_object_set(stream, name, static_cast<guint>(us), nullptr);
}
} // namespace

void Stream::set_frame_retention(std::uint32_t ms) {
    if (impl_->gige && ms != 0)
        set_microseconds(impl_->stream, "frame-retention", ms);
}

void Stream::set_packet_timeout(std::uint32_t ms) {
    if (impl_->gige && ms != 0)
        set_microseconds(impl_->stream, "packet-timeout", ms);
}

StreamStatistics Stream::statistics() const {
    StreamStatistics out;
    guint64 completed = 0, failures = 0, underruns = 0;
    arv_stream_get_statistics(impl_->stream, &completed, &failures, &underruns);
    out.completed = completed;
    out.failures = failures;
    out.underruns = underruns;
    if (impl_->gige) {
        guint64 resent = 0, missing = 0;
        arv_gv_stream_get_statistics(ARV_GV_STREAM(impl_->stream), &resent, &missing);
        out.resentPackets = resent;
        out.missingPackets =
            impl_->accounting ? impl_->accounting->blocks.total_missing() : missing;
    }
    std::lock_guard lock(impl_->rate_mutex);
    const std::uint64_t now = clock::now_ms();
    const std::uint64_t frames = impl_->frames_out.load(std::memory_order_relaxed);
    if (now - impl_->rate_window_start_ms >= 1000) {
        impl_->fps = static_cast<double>(frames - impl_->rate_window_frames) * 1000.0 /
                     static_cast<double>(now - impl_->rate_window_start_ms);
        impl_->rate_window_start_ms = now;
        impl_->rate_window_frames = frames;
    }
    out.framesPerSecond = impl_->fps;
    return out;
}

std::optional<std::uint64_t> Stream::underruns_at_start(const Frame& frame) const {
    std::lock_guard lock(impl_->last_popped_mutex);
    if (frame.handle == nullptr || frame.handle != impl_->last_popped)
        return std::nullopt;
    return impl_->last_underruns_at_start;
}

std::uint64_t Stream::underruns() const {
    if (impl_->underruns_info < 0)
        return statistics().underruns;
    return arv_stream_get_info_uint64(impl_->stream, static_cast<guint>(impl_->underruns_info));
}

std::uint32_t Stream::block_packets(std::size_t block_bytes) const {
    return impl_->accounting ? impl_->accounting->whole_block(block_bytes) : 0;
}

std::uint16_t Stream::port() const {
    return impl_->gige ? arv_gv_stream_get_port(ARV_GV_STREAM(impl_->stream)) : 0;
}

} // namespace platform::gige
