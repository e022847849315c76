// The GigE Vision transport of the flat library: cameras by slot with their device, stream and
// buffer ring, heartbeat-based loss reporting, features, acquisition and frame retrieval.
#include "platform/gige/gvcp.h"
#include "platform/gige/packet_socket.h"
#include "platform/gige/sphinx.h"
#include "sphinx_common.h"

#include <arpa/inet.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::gige::sphinx {

namespace {

using detail::copy_text;

constexpr std::uint32_t kHeartbeatRegister = 0x0938;
constexpr std::uint32_t kPacketDelayRegister = 0x0D08;
// How long the closing requests of a stream's or a camera's release may wait for their answers
// before the camera counts as gone. A camera that is there answers them within milliseconds; a
// bound below the core's 500 ms answer time-out ends the channel before the core would send the
// first request again, so each is sent once and the release ends within about half a second.
constexpr std::uint32_t kCloseAnswerMs = 400;
struct Camera {
    // Buffer memory is declared first so that it outlives the stream filling it.
    std::vector<std::unique_ptr<std::uint8_t[]>> own;
    std::unique_ptr<Device> device;
    std::unique_ptr<Stream> stream;
    GEV_CAMERA_ADDRESS address{};
    GEV_MESSAGE_CALLBACK callback = nullptr;
    GEV_CHANNEL_PARAMETER channel{0, 0, 1, 0, 0, 0};
    std::vector<GEV_FEATURE_NODE> list;
    std::vector<std::uint8_t*> ring;
    std::vector<Frame> handed_out; // ring buffers the caller holds, by index
    std::size_t payload = 0;
    std::uint32_t image_timeout_ms = kImageTimeoutMs;
    // Closed by GEV_CloseCamera while a caller still holds the slot (after a failed stream
    // channel record call): the slot's calls answer the loss until it is opened again.
    bool closed = false;

    // Lost: the camera answered nothing for its heartbeat time-out (the core measures it), or no
    // longer holds this host's control.
    bool gone() const { return device->control_lost(); }
};

bool unanswered(Status s) {
    return s == status::timeout || s == status::receive_error || s == status::send_error;
}

void tell_lost(GEV_MESSAGE_CALLBACK callback) {
    if (callback != nullptr)
        callback(2, "Control of the camera has been lost.");
}

// Passes on the status of a request. A request left unanswered is no loss by itself:
// the camera is lost once it has been silent for its heartbeat time-out, which ends the request
// waiting at that moment too; that one then answers the loss as every call after it does.
Status answered(Camera& c, Status s) {
    if (unanswered(s) && c.gone())
        return status::heartbeat_read_error;
    return s;
}

std::mutex g_mutex;
Camera g_cameras[kSlots];

Camera* camera(std::uint8_t slot) {
    if (slot < 1 || slot > kSlots)
        return nullptr;
    Camera& c = g_cameras[slot - 1];
    return c.device ? &c : nullptr;
}

// A slot closed under its caller (see Camera::closed) answers the loss, an unused one that it is
// not open.
Status not_open(std::uint8_t slot) {
    return slot >= 1 && slot <= kSlots && g_cameras[slot - 1].closed ? status::heartbeat_read_error
                                                                     : status::camera_not_init;
}

#define VZ_CAMERA(var)                                                                             \
    std::unique_lock lock(g_mutex);                                                                \
    Camera* var = camera(slot);                                                                    \
    if (var == nullptr)                                                                            \
        return not_open(slot);

// A call that needs the camera to answer: once the camera is lost, the call fails at once
// instead of waiting out a time-out per register.
#define VZ_LIVE_CAMERA(var)                                                                        \
    VZ_CAMERA(var);                                                                                \
    if (var->gone())                                                                               \
        return status::heartbeat_read_error;

// Applies the channel record to the camera and its stream. A camera that leaves a request
// unanswered ends it with that status; a refusal (a camera without the inter-packet delay, say)
// leaves the rest to be applied, as the record holds what the caller asked for.
Status apply_channel(Camera& c) {
    if (c.channel.packetSize != 0) {
        const Status s = answered(c, c.device->set_packet_size(c.channel.packetSize));
        if (unanswered(s))
            return s;
    }
    const Status s =
        answered(c, c.device->write_register(kPacketDelayRegister, c.channel.interPacketDelay));
    if (unanswered(s))
        return s;
    if (!c.stream)
        return status::ok;
    c.stream->set_packet_resend(c.channel.packetResend != 0);
    c.stream->set_frame_retention(c.channel.frameRetentionMs);
    c.stream->set_packet_timeout(c.channel.packetTimeoutMs);
    c.stream->set_socket_buffer(c.channel.socketBufferSize);
    return status::ok;
}

// Fresh buffers for the stream, of `payload` bytes each: the caller's ring or the transport's own.
void fill_pool(Camera& c, std::size_t payload) {
    c.stream->clear_buffers();
    c.handed_out.clear();
    c.payload = payload;
    if (!c.ring.empty()) {
        for (std::size_t i = 0; i < c.ring.size(); ++i)
            c.stream->add_buffer(c.payload, c.ring[i], i);
        return;
    }
    c.own.clear();
    for (std::uint32_t i = 0; i < kOwnBuffers; ++i) {
        c.own.push_back(std::make_unique<std::uint8_t[]>(c.payload));
        c.stream->add_buffer(c.payload, c.own.back().get(), i);
    }
}

} // namespace

Status GEV_Discover(GEV_DISCOVERY_TABLE* table, std::uint32_t, std::uint32_t timeout_ms,
                    std::uint32_t interface_index) {
    if (table == nullptr)
        return status::invalid_parameter;
    std::memset(table, 0, sizeof *table);
    std::vector<gvcp::DiscoveredDevice> found;
    const Status s = gvcp::discover(found, timeout_ms, interface_index);
    if (s != status::ok)
        return s;
    std::size_t n = 0;
    for (const auto& d : found) {
        if (n == kDiscoveryEntries) {
            table->cut |= kDiscoveryMoreDevices;
            break;
        }
        copy_text(d.serial, table->serials[n], sizeof table->serials[n]);
        if (d.serial.size() >= sizeof table->entries[n].serial)
            table->cut |= kDiscoverySerialCut;
        GEV_DISCOVERY_ENTRY& e = table->entries[n++];
        e.ip = d.ip;
        copy_text(d.manufacturer, e.manufacturer, sizeof e.manufacturer);
        copy_text(d.model, e.model, sizeof e.model);
        copy_text(d.version, e.version, sizeof e.version);
        e.hostIp = d.host.ip;
        e.hostMask = d.host.mask;
        std::memcpy(e.mac, d.mac.data(), 6);
        e.subnetMask = ntohl(d.subnetMask);
        e.gateway = ntohl(d.gateway);
        copy_text(d.host.name, e.interfaceName, sizeof e.interfaceName);
        copy_text(d.serial, e.serial, sizeof e.serial);
        copy_text(d.userName, e.userName, sizeof e.userName);
        // A device outside the interface's subnet cannot be reached until its IP is forced.
        e.unavailable = (d.host.mask & d.ip) != (d.host.mask & d.host.ip) ? 1 : 0;
    }
    table->count = static_cast<std::uint8_t>(n);
    return status::ok;
}

Status GEV_ForceIP(std::uint32_t ip, std::uint32_t mask, std::uint32_t gateway,
                   const std::uint8_t mac[6]) {
    if (mac == nullptr)
        return status::invalid_parameter;
    std::array<std::uint8_t, 6> m;
    std::memcpy(m.data(), mac, 6);
    return gvcp::force_ip(m, htonl(ip), htonl(mask), htonl(gateway), 1000);
}

Status GEV_OpenCamera(std::uint8_t slot, const GEV_CAMERA_ADDRESS* address,
                      GEV_MESSAGE_CALLBACK callback, void*, std::uint32_t) {
    if (slot < 1 || slot > kSlots || address == nullptr)
        return status::invalid_parameter;
    std::lock_guard lock(g_mutex);
    Camera& c = g_cameras[slot - 1];
    if (c.device)
        return status::already_open;
    Status s = status::ok;
    std::string refusal;
    auto device = Device::open_gige(address->cameraIp, address->hostIp, s, refusal);
    if (!device) {
        // An information (level 1): level 2 says that a connection was lost.
        if (!refusal.empty() && callback != nullptr)
            callback(1, refusal.c_str());
        return s;
    }
    c = Camera{};
    c.device = std::move(device);
    c.address = *address;
    c.callback = callback;
    if (callback != nullptr)
        c.device->set_control_lost_handler(
            [callback] { callback(2, "Control of the camera has been lost."); });
    // The camera's own time-out until the caller sets one: it drops this host's control once
    // silent that long.
    std::uint32_t heartbeat = 0;
    if (c.device->read_register(kHeartbeatRegister, heartbeat) == status::ok && heartbeat != 0)
        c.device->set_heartbeat_timeout(heartbeat);
    return status::ok;
}

Status GEV_CloseCamera(std::uint8_t slot) {
    std::unique_ptr<Device> device;
    GEV_MESSAGE_CALLBACK tell = nullptr;
    GEV_MESSAGE_CALLBACK callback = nullptr;
    bool lost = false;
    std::optional<ReleaseBound> bound;
    {
        std::lock_guard lock(g_mutex);
        if (slot < 1 || slot > kSlots)
            return status::invalid_parameter;
        Camera& c = g_cameras[slot - 1];
        if (!c.device)
            return not_open(slot);
        lost = c.gone();
        callback = c.callback;
        // A camera that died before anything noticed would cost each closing request the core's
        // answer time-out and retries.
        bound.emplace(c.device->bound_release(kCloseAnswerMs));
        c.stream.reset();
        device = std::move(c.device);
        c = Camera{};
        c.closed = true;
    }
    device.reset();
    if (bound->cut() && !lost) {
        lost = true;
        tell = callback;
    }
    bound.reset();
    tell_lost(tell);
    // Closed here all the same; the camera was not told.
    return lost ? status::heartbeat_read_error : status::ok;
}

Status GEV_InitXml(std::uint8_t slot) {
    VZ_CAMERA(c);
    std::vector<FeatureListEntry> entries;
    return c->device->features().list(entries) == status::ok ? status::ok : status::xml_read_error;
}

Status GEV_InitFilterDriver(std::uint8_t slot) {
    VZ_CAMERA(c);
    if (!packet_sockets_allowed())
        return status::cannot_open_driver;
    c->device->set_packet_socket(true);
    return status::ok;
}

Status GEV_GetFilterDriverState(std::uint8_t slot, std::uint8_t* available, std::uint8_t* enabled) {
    VZ_CAMERA(c);
    if (available != nullptr)
        *available = packet_sockets_allowed() ? 1 : 0;
    if (enabled != nullptr)
        *enabled = c->device->packet_socket() ? 1 : 0;
    return status::ok;
}

Status GEV_CloseFilterDriver(std::uint8_t slot) {
    VZ_CAMERA(c);
    c->device->set_packet_socket(false);
    return status::ok;
}

Status GEV_OpenStreamChannel(std::uint8_t slot, std::uint32_t, std::uint16_t, std::uint32_t) {
    VZ_LIVE_CAMERA(c);
    if (c->stream)
        return status::ok;
    Status s = status::ok;
    c->stream = c->device->open_stream(s);
    if (!c->stream)
        return c->device->control_lost() ? status::heartbeat_read_error : s;
    s = apply_channel(*c);
    if (s != status::ok)
        return s;
    fill_pool(*c, detail::payload_size(*c->device));
    return status::ok;
}

Status GEV_CloseStreamChannel(std::uint8_t slot) {
    std::unique_ptr<Stream> stream;
    GEV_MESSAGE_CALLBACK tell = nullptr;
    bool lost = false;
    std::optional<ReleaseBound> bound;
    {
        VZ_CAMERA(c);
        lost = c->gone();
        stream = std::move(c->stream);
        if (stream)
            bound.emplace(c->device->bound_release(kCloseAnswerMs));
    }
    stream.reset();
    if (bound && bound->cut() && !lost) {
        // Unanswered: the camera is gone, and what follows (the camera's own release) asks it
        // nothing more.
        std::unique_lock lock(g_mutex);
        Camera* c = camera(slot);
        if (c != nullptr && c->device->mark_lost())
            tell = c->callback;
        lost = true;
    }
    tell_lost(tell);
    return lost ? status::heartbeat_read_error : status::ok;
}

Status GEV_WriteRegister(std::uint8_t slot, std::uint32_t address, std::uint32_t count,
                         const std::uint32_t* values) {
    VZ_LIVE_CAMERA(c);
    if (values == nullptr)
        return status::invalid_parameter;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Status s = answered(*c, c->device->write_register(address + 4 * i, values[i]));
        if (s != status::ok)
            return s;
    }
    return status::ok;
}

namespace {

// Locks or unlocks the transport parameters of a camera that has them. Only a request the
// camera left unanswered counts (its status is returned): a camera without the feature, or one
// that refuses it, starts and stops all the same.
Status lock_transport_parameters(Camera& c, bool locked) {
    Features& f = c.device->features();
    FeatureParameters p;
    Status s = answered(c, f.parameters("TLParamsLocked", p));
    if (s == status::ok)
        s = answered(c, f.set_integer("TLParamsLocked", locked ? 1 : 0));
    return unanswered(s) ? s : status::ok;
}

} // namespace

Status GEV_StartAcquisition(std::uint8_t slot, std::uint32_t) {
    VZ_LIVE_CAMERA(c);
    // The stream outlives a Stop: buffers made for an image size changed since then would take
    // only the first part of each frame, or none of a larger one.
    if (c->stream && c->ring.empty()) {
        std::int64_t payload = 0;
        const Status s = answered(*c, c->device->features().get_integer("PayloadSize", payload));
        if (unanswered(s))
            return s;
        const std::size_t size = s == status::ok && payload > 0 ? static_cast<std::size_t>(payload)
                                                                : detail::payload_size(*c->device);
        if (size != c->payload)
            fill_pool(*c, size);
    }
    if (const Status s = lock_transport_parameters(*c, true); s != status::ok)
        return s;
    return answered(*c, c->device->features().execute("AcquisitionStart"));
}

Status GEV_StopAcquisition(std::uint8_t slot) {
    VZ_LIVE_CAMERA(c);
    const Status s = answered(*c, c->device->features().execute("AcquisitionStop"));
    // A camera that did not answer the stop is not asked to unlock.
    if (c->gone())
        return s;
    const Status unlocked = lock_transport_parameters(*c, false);
    return s != status::ok ? s : unlocked;
}

#define VZ_FEATURES(var)                                                                           \
    VZ_LIVE_CAMERA(cam);                                                                           \
    if (name == nullptr)                                                                           \
        return status::invalid_parameter;                                                          \
    Features& var = cam->device->features();

Status GEV_GetFeatureParameter(std::uint8_t slot, const char* name, GEV_FEATURE_PARAMETER* out) {
    VZ_FEATURES(f);
    return answered(*cam, detail::get_parameters(f, name, out));
}

Status GEV_GetFeatureList(std::uint8_t slot, GEV_FEATURE_NODE** head, std::uint32_t* depth) {
    VZ_LIVE_CAMERA(c);
    if (head == nullptr)
        return status::invalid_parameter;
    return answered(*c, detail::list_features(c->device->features(), c->list, head, depth));
}

Status GEV_GetFeatureInteger(std::uint8_t slot, const char* name, std::int64_t* value) {
    VZ_FEATURES(f);
    return answered(*cam, detail::get_integer(f, name, value));
}
Status GEV_SetFeatureInteger(std::uint8_t slot, const char* name, std::int64_t value) {
    VZ_FEATURES(f);
    return answered(*cam, f.set_integer(name, value));
}
Status GEV_GetFeatureFloat(std::uint8_t slot, const char* name, double* value) {
    VZ_FEATURES(f);
    return answered(*cam, detail::get_float(f, name, value));
}
Status GEV_SetFeatureFloat(std::uint8_t slot, const char* name, double value) {
    VZ_FEATURES(f);
    return answered(*cam, f.set_float(name, value));
}
Status GEV_GetFeatureString(std::uint8_t slot, const char* name, char* value) {
    VZ_FEATURES(f);
    return answered(*cam, detail::get_string(f, name, value));
}
Status GEV_SetFeatureString(std::uint8_t slot, const char* name, const char* value) {
    VZ_FEATURES(f);
    return answered(*cam, detail::set_string(f, name, value));
}
Status GEV_GetFeatureBoolean(std::uint8_t slot, const char* name, std::int32_t* value) {
    VZ_FEATURES(f);
    return answered(*cam, detail::get_boolean(f, name, value));
}
Status GEV_SetFeatureBoolean(std::uint8_t slot, const char* name, std::uint32_t value) {
    VZ_FEATURES(f);
    return answered(*cam, f.set_boolean(name, value != 0));
}
Status GEV_GetFeatureCommand(std::uint8_t slot, const char* name, std::int32_t* done) {
    VZ_FEATURES(f);
    return answered(*cam, detail::get_command(f, name, done));
}
Status GEV_SetFeatureCommand(std::uint8_t slot, const char* name, std::uint32_t) {
    VZ_FEATURES(f);
    return answered(*cam, f.execute(name));
}
Status GEV_GetFeatureEnumeration(std::uint8_t slot, const char* name, char* out,
                                 std::uint32_t size) {
    VZ_FEATURES(f);
    return answered(*cam, detail::get_enumeration(f, name, out, size));
}
Status GEV_SetFeatureEnumeration(std::uint8_t slot, const char* name, const char* text,
                                 std::uint32_t length) {
    VZ_FEATURES(f);
    return answered(*cam, detail::set_enumeration(f, name, text, length));
}
Status GEV_GetFeatureEnumerationName(std::uint8_t slot, const char* name, std::uint32_t index,
                                     char* out, std::uint32_t size) {
    VZ_FEATURES(f);
    return answered(*cam, detail::get_enumeration_name(f, name, index, out, size));
}
Status GEV_GetFeatureInvalidator(std::uint8_t slot, const char* name, std::uint32_t index,
                                 char* out, std::uint32_t size) {
    VZ_FEATURES(f);
    return answered(*cam, detail::get_invalidator(f, name, index, out, size));
}
Status GEV_GetFeatureTooltip(std::uint8_t slot, const char* name, char* out, std::uint32_t size) {
    VZ_FEATURES(f);
    return answered(*cam, detail::get_tooltip(f, name, out, size));
}

Status GEV_SetHeartbeatRate(std::uint8_t slot, std::uint32_t timeout_ms) {
    VZ_LIVE_CAMERA(c);
    const Status s = answered(*c, c->device->write_register(kHeartbeatRegister, timeout_ms));
    if (s == status::ok)
        c->device->set_heartbeat_timeout(timeout_ms);
    return s;
}

Status GEV_GetHeartbeatRate(std::uint8_t slot, std::uint32_t* timeout_ms) {
    VZ_LIVE_CAMERA(c);
    if (timeout_ms == nullptr)
        return status::invalid_parameter;
    return answered(*c, c->device->read_register(kHeartbeatRegister, *timeout_ms));
}

Status GEV_GetRetryBound(std::uint8_t slot, std::uint32_t* bound_ms) {
    VZ_CAMERA(c);
    if (bound_ms == nullptr)
        return status::invalid_parameter;
    *bound_ms = c->device->heartbeat_timeout();
    return status::ok;
}

Status GEV_SetPacketResend(std::uint8_t slot, std::uint32_t on) {
    VZ_LIVE_CAMERA(c);
    c->channel.packetResend = on != 0 ? 1 : 0;
    if (c->stream)
        c->stream->set_packet_resend(on != 0);
    return status::ok;
}

Status GEV_GetFPS(std::uint8_t slot, double* fps) {
    VZ_LIVE_CAMERA(c);
    if (fps == nullptr)
        return status::invalid_parameter;
    *fps = c->stream ? c->stream->statistics().framesPerSecond : 0.0;
    return status::ok;
}

Status GEV_GetStreamStatistics(std::uint8_t slot, StreamStatistics* out) {
    VZ_CAMERA(c);
    if (out == nullptr)
        return status::invalid_parameter;
    *out = c->stream ? c->stream->statistics() : StreamStatistics{};
    return status::ok;
}

Status GEV_SetChannelParameter(std::uint8_t slot, const GEV_CHANNEL_PARAMETER* in) {
    VZ_LIVE_CAMERA(c);
    if (in == nullptr)
        return status::invalid_parameter;
    c->channel = *in;
    return apply_channel(*c);
}

Status GEV_SetImageTimeout(std::uint8_t slot, std::uint32_t timeout_ms) {
    VZ_CAMERA(c);
    c->image_timeout_ms = timeout_ms;
    return status::ok;
}

Status GEV_GetImageTimeout(std::uint8_t slot, std::uint32_t* timeout_ms) {
    VZ_CAMERA(c);
    if (timeout_ms == nullptr)
        return status::invalid_parameter;
    *timeout_ms = c->image_timeout_ms;
    return status::ok;
}

Status GEV_GetChannelParameter(std::uint8_t slot, GEV_CHANNEL_PARAMETER* out) {
    VZ_LIVE_CAMERA(c);
    if (out == nullptr)
        return status::invalid_parameter;
    // What the camera does not give keeps the record's value; a camera that does not answer
    // ends the call.
    std::uint32_t size = 0;
    Status s = answered(*c, c->device->packet_size(size));
    if (unanswered(s))
        return s;
    if (s == status::ok)
        c->channel.packetSize = size;
    std::uint32_t delay = 0;
    s = answered(*c, c->device->read_register(kPacketDelayRegister, delay));
    if (unanswered(s))
        return s;
    if (s == status::ok)
        c->channel.interPacketDelay = delay;
    *out = c->channel;
    return status::ok;
}

Status GEV_FindMaxPacketSize(std::uint8_t slot, std::uint16_t* size, std::uint16_t max_size,
                             std::uint16_t min_size, std::uint16_t) {
    VZ_LIVE_CAMERA(c);
    if (size == nullptr)
        return status::invalid_parameter;
    std::uint32_t found = 0;
    const Status s = answered(*c, c->device->find_max_packet_size(max_size, min_size, found));
    if (s == status::ok)
        *size = static_cast<std::uint16_t>(std::min<std::uint32_t>(found, 0xFFFF));
    return s;
}

namespace {

// Waits for the next frame of the slot's stream and fills the header from it. taken tells
// whether a frame came (the caller then requeues or keeps it); the result is the frame's status
// or why none came.
Status take_frame(std::uint8_t slot, bool arguments_ok, bool ring, GEV_IMAGE_HEADER* header,
                  Stream*& stream, Frame& frame, bool& taken) {
    taken = false;
    std::uint32_t timeout_ms = kImageTimeoutMs;
    {
        VZ_LIVE_CAMERA(c);
        if (header == nullptr || !arguments_ok)
            return status::invalid_parameter;
        if (!c->stream || (ring && c->ring.empty()))
            return status::camera_not_init;
        stream = c->stream.get();
        timeout_ms = c->image_timeout_ms;
    }
    // The stream lives until the caller closes it; callers do not close while fetching.
    const Status s = stream->pop(timeout_ms, frame);
    if (s == status::timeout)
        return s;
    detail::fill_header(frame, *header);
    taken = true;
    return s;
}

} // namespace

Status GEV_GetImage(std::uint8_t slot, GEV_IMAGE_HEADER* header, std::uint8_t* buffer) {
    Stream* stream = nullptr;
    Frame frame;
    bool taken = false;
    const Status s = take_frame(slot, buffer != nullptr, false, header, stream, frame, taken);
    if (!taken)
        return s;
    if (frame.data != nullptr)
        std::memcpy(buffer, frame.data, frame.size);
    stream->requeue(frame);
    return s;
}

Status GEV_SetRingBuffer(std::uint8_t slot, std::uint32_t count, std::uint8_t** buffers) {
    VZ_CAMERA(c);
    if (buffers == nullptr || count == 0 || count > 255)
        return status::invalid_parameter;
    c->ring.assign(buffers, buffers + count);
    if (c->stream)
        fill_pool(*c, detail::payload_size(*c->device));
    return status::ok;
}

Status GEV_GetRingImage(std::uint8_t slot, GEV_IMAGE_HEADER* header, std::uint8_t* index,
                        std::uint8_t**) {
    Stream* stream = nullptr;
    Frame frame;
    bool taken = false;
    const Status s = take_frame(slot, index != nullptr, true, header, stream, frame, taken);
    if (!taken)
        return s;
    *index = static_cast<std::uint8_t>(frame.tag);
    if (s != status::ok) {
        stream->requeue(frame);
        return s;
    }
    std::lock_guard lock(g_mutex);
    Camera* c = camera(slot);
    if (c == nullptr || c->stream.get() != stream)
        return status::camera_not_init;
    if (c->handed_out.size() < c->ring.size())
        c->handed_out.resize(c->ring.size());
    if (frame.tag < c->handed_out.size())
        c->handed_out[frame.tag] = frame;
    return s;
}

Status GEV_QueueRingBuffer(std::uint8_t slot, std::uint32_t index) {
    VZ_CAMERA(c);
    if (!c->stream || index >= c->handed_out.size() || c->handed_out[index].handle == nullptr)
        return status::invalid_parameter;
    c->stream->requeue(c->handed_out[index]);
    c->handed_out[index] = Frame{};
    return status::ok;
}

Status GEV_ReleaseRingBuffer(std::uint8_t slot) {
    VZ_CAMERA(c);
    c->ring.clear();
    c->handed_out.clear();
    if (c->stream)
        fill_pool(*c, detail::payload_size(*c->device));
    return status::ok;
}

Status GEV_GetXmlSize(std::uint8_t slot, std::uint32_t* size) {
    VZ_CAMERA(c);
    if (size == nullptr)
        return status::invalid_parameter;
    *size = static_cast<std::uint32_t>(c->device->genicam_xml().size());
    return status::ok;
}

Status GEV_ReadXml(std::uint8_t slot, std::uint8_t* buffer) {
    VZ_CAMERA(c);
    if (buffer == nullptr)
        return status::invalid_parameter;
    const std::string xml = c->device->genicam_xml();
    if (xml.empty())
        return status::xml_read_error;
    std::memcpy(buffer, xml.data(), xml.size());
    return status::ok;
}

} // namespace platform::gige::sphinx
