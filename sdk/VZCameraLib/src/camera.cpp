// A camera: connection, acquisition and feature access through the flat library's record.
#include "internal.h"

#include "platform/gige/sphinx.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace VZCameraDLL {

namespace sphinx = platform::gige::sphinx;
using detail::kNotConnected;
using detail::kWrongParameters;

// Puts the class's methods on one flat-library record and adds the state kept beside it: the
// attached stream, the lost and grabbing flags and the payload size. A run goes Connect,
// AddStream, Grab, then NextFrame for each frame, then Freeze and Disconnect: AddStream needs a
// connection, Grab needs a stream, and NextFrame sizes its buffer from the payload Grab stored.
// The mutex covers connecting, disconnecting, adding a stream and building the feature list, while
// the flags, stream pointer and payload are atomics that a grab loop reads without it. Result
// codes of the flat calls are mostly passed on unchanged.
struct VZCamera::Impl {
    std::mutex mutex; // connection state and the feature list
    vzcamera_t record{};
    vzdiscovery_t discovery{};
    // Replaced on a successful connection and kept after a disconnection, so its presence alone
    // does not mean connected; GetCameraInfo also checks the record.
    std::unique_ptr<VZCameraInfo> info;
    // Set by SetDisconnected and cleared only by a successful connection. The record may still
    // count as connected meanwhile, so its control can still be closed.
    std::atomic<bool> lost{false};
    std::atomic<bool> grabbing{false};
    std::atomic<VZStream*> stream{nullptr};
    // Bytes per frame as Grab read them from "PayloadSize"; the upper limit for the data NextFrame
    // keeps.
    std::atomic<std::uint32_t> payload{0};
    // Wish stored by SetChannelParameter. It acts at the next AddStream and outlasts a
    // reconnection.
    std::atomic<bool> packetSocket{false};
    std::vector<vz_feature_item_info_t> list;

    Impl() { record.messageCallback = &detail::on_transport_message; }
    ~Impl() {
        if (record.connected != 0)
            vzDisconnect(&record);
        vzFreeDiscovery(&discovery);
    }
    // A second connection replaces the first instead of leaving its control open.
    void release_connection() {
        // Tests the record, not connected(): a connection whose link was lost still has to be
        // closed.
        if (record.connected == 0)
            return;
        // The exchange gives the pointer to one caller only, so two callers cannot both detach the
        // same stream.
        if (VZStream* s = stream.exchange(nullptr))
            s->Detach();
        grabbing = false;
        vzDisconnect(&record);
    }
    bool connected() const { return record.connected != 0 && !lost.load(); }
    bool gev() const { return record.protocol == VZ_PROTOCOL_GEV; }

    // Common end of both Connect methods, run with the mutex held. A failure code passes through
    // and leaves lost, info and list as they were.
    VZResult after_connect(std::uint32_t r) {
        if (r != 0)
            return r;
        lost = false;
        info = std::make_unique<VZCameraInfo>(static_cast<camera_info_types>(record.protocol),
                                              record.gevInfo, record.u3vInfo, false);
        list.clear();
        return 0;
    }
};

VZCamera::VZCamera() : impl_(std::make_unique<Impl>()) {}

// Attach gave the stream this object's address, so the stream is detached before Impl goes.
// Closing the connection is left to Impl's destructor.
VZCamera::~VZCamera() {
    if (VZStream* s = impl_->stream.load())
        s->Detach();
}

// The old connection is given up before the new one is tried, so a failed call leaves the camera
// unconnected. info may be this camera's own object from GetCameraInfo: it is replaced only in
// after_connect, when entry() has already been read.
VZResult VZCamera::Connect(VZCameraInfo& info) {
    std::lock_guard lock(impl_->mutex);
    impl_->release_connection();
    return impl_->after_connect(vzConnect(info.entry(), &impl_->record));
}

// Joins the pairs into one text for the flat library: the four texts "sn", "12", "deviceid", "cam"
// become "sn,12|deviceid,cam".
VZResult VZCamera::Connect(std::uint8_t count, ...) {
    std::string text;
    va_list args;
    va_start(args, count);
    // Takes whole pairs only: with count 3 the loop runs once and the third text is ignored; with
    // 0 or 1 it does not run and the call fails below.
    for (unsigned i = 0; i + 1 < count; i += 2) {
        const char* key = va_arg(args, const char*);
        const char* value = va_arg(args, const char*);
        if (key == nullptr || value == nullptr) {
            va_end(args);
            return kWrongParameters;
        }
        if (!text.empty())
            text += '|';
        text += std::string(key) + ',' + value;
    }
    va_end(args);
    // Checked before the release, so wrong arguments leave an existing connection alone.
    if (text.empty())
        return kWrongParameters;
    std::lock_guard lock(impl_->mutex);
    impl_->release_connection();
    vzFreeDiscovery(&impl_->discovery);
    vzDiscovery(&impl_->discovery, 0); // no camera found leaves the pick to fail
    // The text is handed over as a writable copy, which needs its own terminating zero.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return impl_->after_connect(
        vzConnectWithParamsString(&impl_->discovery, &impl_->record, buffer.data()));
}

// Clears the pointer only if it still names this stream. One that AddStream has already replaced
// does not push out its successor.
void VZCamera::RemoveStream(VZStream* stream) {
    VZStream* expected = stream;
    impl_->stream.compare_exchange_strong(expected, nullptr);
}

VZResult VZCamera::GetCameraInfo(VZCameraInfo*& info) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->info || impl_->record.connected == 0)
        return kNotConnected;
    info = impl_->info.get();
    return 0;
}

// The stream is detached before the record is closed. This cleaning up also happens when there is
// no connection, and kNotConnected is returned afterwards.
VZResult VZCamera::Disconnect() {
    std::lock_guard lock(impl_->mutex);
    impl_->grabbing = false;
    if (VZStream* s = impl_->stream.exchange(nullptr))
        s->Detach();
    impl_->list.clear();
    if (impl_->record.connected == 0)
        return kNotConnected;
    return vzDisconnect(&impl_->record);
}

std::uint8_t VZCamera::IsConnected() {
    return impl_->connected() ? 1 : 0;
}

std::uint8_t VZCamera::IsGrabbing() {
    return impl_->grabbing.load() && impl_->connected() ? 1 : 0;
}

// Only sets flags. The record stays connected until Disconnect, the next Connect or the destructor
// closes it.
void VZCamera::SetDisconnected() {
    impl_->lost = true;
    impl_->grabbing = false;
}

bool VZCamera::isColorCamera() {
    char entry[detail::kTextCapacity] = "";
    // A readable filter decides alone: "None" gives false, another entry true. The pixel formats
    // are searched only when this feature cannot be read.
    if (GetFeatureEnum("PixelColorFilter", entry) == 0)
        return std::strcmp(entry, "None") != 0;
    vz_feature_parameters_t p{};
    if (GetFeatureParams("PixelFormat", &p) != 0)
        return false;
    for (unsigned i = 0; i < p.enumCount; ++i) {
        char name[detail::kTextCapacity] = "";
        // An entry that cannot be read is skipped, so it does not hide a colour format later in
        // the list.
        if (GetFeatureEnumName("PixelFormat", i, name) != 0)
            continue;
        if (std::strncmp(name, "Bayer", 5) == 0 || std::strncmp(name, "RGB", 3) == 0 ||
            std::strncmp(name, "BGR", 3) == 0)
            return true;
    }
    return false;
}

bool VZCamera::isKRCamera() {
    bool on = false;
    // A camera without the feature, or a failed read, counts as no.
    return GetFeatureBool("Kroval_Enable", on) == 0 && on;
}

// The stream's class must fit the connection's protocol. The stream is attached only once its
// channel is open, so a failure leaves the previous stream in place.
VZResult VZCamera::AddStream(VZStream* stream) {
    if (stream == nullptr)
        return kWrongParameters;
    std::lock_guard lock(impl_->mutex);
    if (!impl_->connected())
        return kNotConnected;
    vzcamera_t* c = &impl_->record;
    if (impl_->gev()) {
        auto* g = dynamic_cast<VZStreamGEV*>(stream);
        if (g == nullptr)
            return detail::kProtocolNotSupported;
        // Either the stream or the channel settings can ask for this, and it has to come before
        // the channel is opened.
        if (g->packetSocket() || impl_->packetSocket.load())
            vzInitFilterDriver(c); // falls back to sockets where it is not available
        if (const std::uint32_t r = vzOpenStreamChannel(c))
            return r;
        // The result is not checked: a failed negotiation does not keep the stream from being
        // added.
        if (g->negotiatePacketSize())
            vzFindMaxPacketSize(c, 9000, 576, 4);
        // The stream's own choice is applied here, after whatever SetChannelParameter set before.
        vzSetPacketResend(c, g->packetResend() ? 1 : 0);
    } else if (dynamic_cast<VZStreamU3V*>(stream) == nullptr) {
        return detail::kProtocolNotSupported;
    } else if (const std::uint32_t r = vzOpenStreamChannel(c)) {
        return r;
    }
    // Adding the same stream again must not detach it, hence the comparison with old.
    if (VZStream* old = impl_->stream.exchange(stream); old != nullptr && old != stream)
        old->Detach();
    stream->Attach(this);
    return 0;
}

// Payload and frame count are set before vzGrab starts the camera, so that the first NextFrame
// already finds them.
VZResult VZCamera::Grab() {
    VZStream* stream = impl_->stream.load();
    if (!impl_->connected() || stream == nullptr)
        return kNotConnected;
    std::int64_t payload = 0;
    if (const VZResult r = GetFeatureInt("PayloadSize", payload); r != 0)
        return r;
    // A negative size becomes 0, which NextFrame handles separately.
    impl_->payload = static_cast<std::uint32_t>(std::max<std::int64_t>(payload, 0));
    // A counted acquisition ends the caller's loop after its frames.
    std::uint64_t frames = 0;
    // "SingleFrame" gives 1 and "MultiFrame" with a count of 5 gives 5. Other modes, an unreadable
    // mode or a count of 0 or less leave 0, meaning continuous.
    char mode[detail::kTextCapacity] = "";
    if (GetFeatureEnum("AcquisitionMode", mode) == 0) {
        std::int64_t n = 0;
        if (std::strcmp(mode, "SingleFrame") == 0)
            frames = 1;
        else if (std::strcmp(mode, "MultiFrame") == 0 &&
                 GetFeatureInt("AcquisitionFrameCount", n) == 0 && n > 0)
            frames = static_cast<std::uint64_t>(n);
    }
    stream->StartCounting(frames);
    const std::uint32_t r = vzGrab(&impl_->record, 0);
    if (r == 0)
        impl_->grabbing = true;
    return r;
}

// The stream stays attached, so Grab can follow without another AddStream.
VZResult VZCamera::Freeze() {
    if (impl_->record.connected == 0)
        return kNotConnected;
    impl_->grabbing = false;
    return vzFreeze(&impl_->record);
}

// Returns the flat library's code even when the buffer was filled: an accepted incomplete frame
// comes with data and a failure code. Otherwise a failure leaves the buffer cleared.
VZResult VZCamera::NextFrame(VZBuffer& buffer, bool acceptIncomplete) {
    if (!impl_->connected()) {
        buffer.Clear();
        return kNotConnected;
    }
    const std::uint32_t payload = impl_->payload.load();
    vzimage_t image{};
    // An unknown payload still gets one byte of room.
    image.data = buffer.Prepare(payload != 0 ? payload : 1);
    const std::uint32_t r = vzGetImageBuffer(&impl_->record, &image);
    const auto type = static_cast<vzPixelType>(image.pixelType);
    // Size from the image's geometry: 640 x 480 at 2 bytes a pixel is 614400.
    const std::uint64_t bytes = static_cast<std::uint64_t>(
        vzGetPixelSizeBytes(image.pixelType) * static_cast<float>(image.width) * image.height);
    const bool complete = r == 0;
    // Only the low 16 bits, the transport status, are compared, so the upper half of the code does
    // not matter.
    const bool incomplete = (r & 0xFFFFu) == 0xC010u || (r & 0xFFFFu) == 0xC019u;
    if ((complete || (incomplete && acceptIncomplete)) && image.width != 0) {
        // Keeps the smaller of geometry and payload: 614400 with a payload of 200000 gives 200000.
        // A geometry of 0 falls back to the payload.
        buffer.Prepare(std::min<std::uint64_t>(bytes != 0 ? bytes : payload, payload));
        buffer.SetFrame(type, image.width, image.height, image.frameId, image.timestamp, !complete);
    } else {
        buffer.Clear();
    }
    return r;
}

// ---- features ---------------------------------------------------------------------------

VZResult VZCamera::GetFeatureInt(const char* name, std::int64_t& value) {
    return vzGetCameraFeatureInt(&impl_->record, name, &value);
}
VZResult VZCamera::SetFeatureInt(const char* name, std::int64_t value) {
    return vzSetCameraFeatureInt(&impl_->record, name, value);
}
VZResult VZCamera::GetFeatureFloat(const char* name, double& value) {
    return vzGetCameraFeatureFloat(&impl_->record, name, &value);
}
VZResult VZCamera::SetFeatureFloat(const char* name, double value) {
    return vzSetCameraFeatureFloat(&impl_->record, name, value);
}
VZResult VZCamera::GetFeatureBool(const char* name, bool& value) {
    std::int32_t v = 0;
    const std::uint32_t r = vzGetCameraFeatureBool(&impl_->record, name, &v);
    // value is written only on success, so a default set by the caller survives a failed read.
    if (r == 0)
        value = v != 0;
    return r;
}
VZResult VZCamera::SetFeatureBool(const char* name, bool value) {
    return vzSetCameraFeatureBool(&impl_->record, name, value ? 1 : 0);
}

VZResult VZCamera::GetFeatureString(const char* name, char* value) {
    if (name == nullptr || value == nullptr)
        return kWrongParameters;
    vz_feature_parameters_t p{};
    if (const std::uint32_t r = vzGetFeatureParams(&impl_->record, name, &p))
        return r;
    // Sized from the feature's own length, at least 256 bytes: a length of 1000 gives 1001. The
    // long text is thus received whole and cut only when copied to the caller.
    std::vector<char> text(std::max<std::size_t>(p.length, 255) + 1, '\0');
    const std::uint32_t r = vzGetCameraFeatureString(&impl_->record, name, text.data());
    if (r == 0)
        detail::copy_cut(value, text.data());
    return r;
}
VZResult VZCamera::SetFeatureString(const char* name, const char* value) {
    return vzSetCameraFeatureString(&impl_->record, name, value);
}
VZResult VZCamera::GetFeatureEnum(const char* name, char* entry) {
    if (name == nullptr || entry == nullptr)
        return kWrongParameters;
    char text[512] = "";
    const std::uint32_t r = vzGetCameraFeatureEnum(&impl_->record, name, text);
    if (r == 0)
        detail::copy_cut(entry, text);
    return r;
}
VZResult VZCamera::SetFeatureEnum(const char* name, const char* entry) {
    return vzSetCameraFeatureEnum(&impl_->record, name, entry);
}
VZResult VZCamera::SetFeatureCommand(const char* name, std::uint32_t value) {
    return vzSetCameraFeatureCommand(&impl_->record, name, value);
}

VZResult VZCamera::GetFeatureParams(const char* name, vz_feature_parameters_t* params) {
    return vzGetFeatureParams(&impl_->record, name, params);
}

VZResult VZCamera::GetFeatureEnumName(const char* name, std::uint32_t index, char* entry) {
    // The flat call takes an 8-bit index; without this check 256 would wrap to entry 0.
    if (name == nullptr || entry == nullptr || index > 0xFF)
        return kWrongParameters;
    char text[512] = "";
    const std::uint32_t r =
        vzGetCameraFeatureEnumName(&impl_->record, name, static_cast<std::uint8_t>(index), text);
    // A failure writes an empty text here, whereas GetFeatureEnum and GetFeatureInvalidator leave
    // the caller's buffer as it was.
    detail::copy_cut(entry, r == 0 ? text : "");
    return r;
}

VZResult VZCamera::GetFeatureInvalidator(const char* name, std::uint32_t index, char* out) {
    if (name == nullptr || out == nullptr || index > 0xFF)
        return kWrongParameters;
    char text[512] = "";
    const std::uint32_t r =
        vzGetFeatureInvalidator(&impl_->record, name, static_cast<std::uint8_t>(index), text);
    if (r == 0)
        detail::copy_cut(out, text);
    return r;
}

VZResult VZCamera::GetFeatureToolTip(const char* name, char* out, std::uint32_t size) {
    return vzGetFeatureTooltip(&impl_->record, name, out, size);
}

VZResult VZCamera::GetHeartbeatRate(std::uint32_t& ms) {
    return vzGetHeartbeatRate(&impl_->record, &ms);
}
VZResult VZCamera::SetHeartbeatRate(std::uint32_t ms) {
    return vzSetHeartbeatRate(&impl_->record, ms);
}

// Gathers three sources: the flat library's settings, the image time-out kept by the core for this
// slot, and the packet socket wish kept here. If the flat read fails, channel is untouched.
VZResult VZCamera::GetChannelParameter(vzcamera_channel_t& channel) {
    ::vzcamera_channel_t flat{};
    if (const std::uint32_t r = vzGetChannelParameter(&impl_->record, &flat))
        return r;
    std::uint32_t image_timeout = sphinx::kImageTimeoutMs;
    sphinx::GEV_GetImageTimeout(impl_->record.slot, &image_timeout);
    channel.packetSize = flat.packetSize;
    channel.interPacketDelay = flat.interPacketDelay;
    channel.packetResend = flat.packetResend != 0;
    channel.packetTimeoutMs = flat.packetTimeoutMs;
    channel.packetSocket = impl_->packetSocket.load();
    channel.imageTimeoutMs = image_timeout;
    return 0;
}

VZResult VZCamera::SetChannelParameter(vzcamera_channel_t channel) {
    ::vzcamera_channel_t flat{};
    // Starts from the current settings, so a field not assigned below keeps its value.
    if (const std::uint32_t r = vzGetChannelParameter(&impl_->record, &flat))
        return r;
    flat.packetSize = channel.packetSize;
    flat.interPacketDelay = channel.interPacketDelay;
    flat.packetResend = channel.packetResend ? 1 : 0;
    flat.packetTimeoutMs = channel.packetTimeoutMs;
    if (const std::uint32_t r = vzSetChannelParameter(&impl_->record, &flat))
        return r;
    // Stored only after the flat library took the other settings; a refused set changes neither
    // this nor the image time-out.
    impl_->packetSocket = channel.packetSocket;
    sphinx::GEV_SetImageTimeout(impl_->record.slot, channel.imageTimeoutMs);
    return 0;
}

VZResult VZCamera::SaveCurrentConfigToFile(const char* path) {
    return vzSaveCurrentConfigToFile(&impl_->record, path);
}
VZResult VZCamera::LoadConfigFromFile(const char* path) {
    return vzLoadConfigFromFile(&impl_->record, path);
}
VZResult VZCamera::GetXMLFile(const char* path) {
    return vzGetXMLFile(&impl_->record, path);
}

} // namespace VZCameraDLL

namespace VZCameraDLL {

// Replaces the stored list, so the pointer from an earlier call must no longer be used. A
// description that cannot be fetched is no error: xml stays empty and the list is built from the
// record's features.
VZResult VZCamera::GetFeatureList(vz_feature_item_info_t*& list, std::uint32_t& count) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->connected())
        return kNotConnected;
    if (const std::uint32_t r = vzGetFeatureList(&impl_->record))
        return r;
    // The selections come from the camera's description, read once per list.
    char path[] = "/tmp/vzcameralib-xml-XXXXXX";
    // mkstemp creates the file under a unique name, so cameras listed at the same time do not
    // share one. The descriptor is closed at once because the description is written and read by
    // path.
    const int fd = mkstemp(path);
    std::string xml;
    if (fd >= 0) {
        close(fd);
        if (vzGetXMLFile(&impl_->record, path) == 0)
            xml = detail::read_file(path);
        // Runs whether or not the description arrived, since mkstemp has already created the file.
        std::remove(path);
    }
    impl_->list = detail::order_feature_list(impl_->record.features, xml);
    list = impl_->list.data();
    count = static_cast<std::uint32_t>(impl_->list.size());
    return 0;
}

} // namespace VZCameraDLL
