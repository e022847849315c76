// The USB3 Vision transport and the description reader of the flat library: devices, control,
// streams and events by handle, and features read through the caller's memory functions.
#include "platform/gige/sphinx.h"
#include "sphinx_common.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace platform::gige::sphinx {

namespace {

using detail::copy_text;

// Owns the core device. Control and stream handles borrow its raw pointer, so this handle has to
// outlive their use. The handles carry no type tag: each function casts back to the struct it
// expects, and a handle of another kind would be misread.
struct U3vDevice {
    std::unique_ptr<Device> device;
};
struct U3vControl {
    Device* device;
};
struct U3vEvent {
    U3V_EVENT_CALLBACK callback;
};
// One open stream with the frame memory it fills. The device pointer is borrowed, to ask for the
// payload size at each start; the stream and the buffers are owned here.
struct U3vStream {
    Device* device;
    // The memory outlives the stream that fills it: members are destroyed bottom-up.
    std::vector<std::unique_ptr<std::uint8_t[]>> buffers;
    std::unique_ptr<Stream> stream;
    std::uint32_t bufferCount = 8;
    std::uint32_t transferSize = 0x10000;
    // Set by U3V_AcquisitionStart and cleared by U3V_AcquisitionStop; U3V_GetImage turns callers
    // away while it is false.
    bool acquiring = false;
};

} // namespace

// Fills at most `capacity` entries and reports how many were written, not how many were found:
// with three cameras and a capacity of 2, `count` becomes 2. A capacity of 0 gives 0 and still
// succeeds.
Status U3V_EnumerateDevices(U3V_DEVICE_ENTRY* entries, std::uint32_t capacity,
                            std::uint32_t* count) {
    if (entries == nullptr || count == nullptr)
        return status::invalid_parameter;
    const auto found = Device::enumerate_usb3();
    std::uint32_t n = 0;
    for (const auto& d : found) {
        if (n == capacity)
            break;
        U3V_DEVICE_ENTRY& e = entries[n++];
        // Clears the whole entry first, so that nothing the caller left in it shows through in
        // bytes the assignments below do not reach.
        std::memset(&e, 0, sizeof e);
        e.vendorId = d.vendorId;
        e.productId = d.productId;
        copy_text(d.id, e.deviceId, sizeof e.deviceId);
        copy_text(d.vendor, e.vendor, sizeof e.vendor);
        copy_text(d.model, e.model, sizeof e.model);
        copy_text(d.serial, e.serial, sizeof e.serial);
        copy_text(d.version, e.version, sizeof e.version);
        copy_text(d.userName, e.userName, sizeof e.userName);
        // The sense is inverted: a device that can be opened gives 0.
        e.unavailable = d.available ? 0 : 1;
    }
    *count = n;
    return status::ok;
}

// The log callback and the last argument are accepted and ignored. On failure `device` is left
// unwritten and the core's own status is returned.
Status U3V_OpenDevice(const char* id, U3V_HANDLE* device, U3V_LOG_CALLBACK, std::uint32_t) {
    if (id == nullptr || device == nullptr)
        return status::invalid_parameter;
    Status s = status::ok;
    auto d = Device::open_usb3(id, s);
    if (!d)
        return s;
    *device = new U3vDevice{std::move(d)};
    return status::ok;
}

// Opens nothing on the camera: the control handle is only a borrowed pointer to the device.
// Several controls on one device therefore all act on the same Device object.
Status U3V_OpenControl(U3V_HANDLE device, U3V_HANDLE* control) {
    if (device == nullptr || control == nullptr)
        return status::invalid_parameter;
    *control = new U3vControl{static_cast<U3vDevice*>(device)->device.get()};
    return status::ok;
}

Status U3V_OpenEvent(U3V_HANDLE device, U3V_HANDLE control, U3V_HANDLE* event,
                     U3V_EVENT_CALLBACK callback, std::uint32_t) {
    if (device == nullptr || control == nullptr || event == nullptr)
        return status::invalid_parameter;
    // Device events are not delivered by the core; the channel exists so that it can be
    // closed like the others.
    *event = new U3vEvent{callback};
    return status::ok;
}

// The control handle is only checked for null; the stream is opened from the device handle.
Status U3V_OpenStream(U3V_HANDLE device, U3V_HANDLE control, U3V_HANDLE* stream, std::uint32_t) {
    if (device == nullptr || control == nullptr || stream == nullptr)
        return status::invalid_parameter;
    Device* d = static_cast<U3vDevice*>(device)->device.get();
    Status s = status::ok;
    auto st = d->open_stream(s);
    if (!st)
        return s;
    // Allocated only once the core stream exists, so the failure return above has no handle to
    // free.
    auto* handle = new U3vStream;
    handle->device = d;
    handle->stream = std::move(st);
    *stream = handle;
    return status::ok;
}

// Hands out a heap copy that the caller owns and gives back through U3V_FreeXml. `buffer` and
// `size` are written on success only.
Status U3V_ReadXml(U3V_HANDLE control, std::uint8_t** buffer, std::uint32_t* size, std::uint32_t) {
    if (control == nullptr || buffer == nullptr || size == nullptr)
        return status::invalid_parameter;
    const std::string xml = static_cast<U3vControl*>(control)->device->genicam_xml();
    if (xml.empty())
        return status::xml_read_error;
    // One byte more than the text, for a terminating zero that `size` does not count: a
    // description of 5000 bytes takes 5001 and reports 5000.
    auto* copy = new std::uint8_t[xml.size() + 1];
    std::memcpy(copy, xml.data(), xml.size());
    copy[xml.size()] = 0;
    *buffer = copy;
    *size = static_cast<std::uint32_t>(xml.size());
    return status::ok;
}

// Matches the new[] in U3V_ReadXml, so it must be given that pointer and no other; null does
// nothing.
void U3V_FreeXml(std::uint8_t* buffer) {
    delete[] buffer;
}

Status U3V_ReadMem(U3V_HANDLE control, std::uint64_t address, std::uint32_t length, void* buffer) {
    if (control == nullptr || buffer == nullptr)
        return status::invalid_parameter;
    return static_cast<U3vControl*>(control)->device->read_memory(address, length, buffer);
}

Status U3V_WriteMem(U3V_HANDLE control, std::uint64_t address, std::uint32_t length,
                    const void* buffer) {
    if (control == nullptr || buffer == nullptr)
        return status::invalid_parameter;
    return static_cast<U3vControl*>(control)->device->write_memory(address, length, buffer);
}

// Accepts 1 to 1024; a refused value leaves the previous count in place. The count is read when
// U3V_AcquisitionStart allocates, so a change during acquisition waits for the next start.
Status U3V_SetBufferCount(U3V_HANDLE stream, std::uint32_t count) {
    if (stream == nullptr || count == 0 || count > 1024)
        return status::invalid_parameter;
    static_cast<U3vStream*>(stream)->bufferCount = count;
    return status::ok;
}

Status U3V_SetTransferSize(U3V_HANDLE stream, std::uint32_t size) {
    if (stream == nullptr || size == 0)
        return status::invalid_parameter;
    static_cast<U3vStream*>(stream)->transferSize = size;
    return status::ok;
}

Status U3V_AcquisitionStart(U3V_HANDLE stream, std::uint32_t) {
    if (stream == nullptr)
        return status::invalid_parameter;
    auto* s = static_cast<U3vStream*>(stream);
    // The stream holds raw pointers into the old buffers, so it has to let go of them before the
    // next line frees that memory.
    s->stream->clear_buffers();
    s->buffers.clear();
    // Asked anew at each start, because the buffers must fit the image size the camera is set to
    // now.
    const std::size_t payload = detail::payload_size(*s->device);
    if (payload == 0)
        return status::invalid_parameter;
    for (std::uint32_t i = 0; i < s->bufferCount; ++i) {
        // The vector may move its unique_ptrs as it grows, but the blocks they own stay put, so
        // the pointers given to the stream remain valid. With 8 buffers and a payload of 2,000,000
        // bytes this takes 16,000,000 bytes.
        s->buffers.push_back(std::make_unique<std::uint8_t[]>(payload));
        s->stream->add_buffer(payload, s->buffers.back().get(), i);
    }
    s->acquiring = true;
    return status::ok;
}

// Either output may be null when the caller does not want that figure. The buffers stay allocated
// until the next start or until the stream is closed.
Status U3V_AcquisitionStop(U3V_HANDLE stream, std::uint32_t* delivered, std::uint32_t* dropped) {
    if (stream == nullptr)
        return status::invalid_parameter;
    auto* s = static_cast<U3vStream*>(stream);
    const StreamStatistics st = s->stream->statistics();
    if (delivered != nullptr)
        *delivered = static_cast<std::uint32_t>(st.completed);
    // Failed frames and underruns are reported as one sum: 2 failures and 3 underruns give 5.
    if (dropped != nullptr)
        *dropped = static_cast<std::uint32_t>(st.failures + st.underruns);
    s->acquiring = false;
    return status::ok;
}

// Waits up to `timeout_ms` for a frame and copies it out, so the caller never holds stream memory.
// The header and the buffer are filled only when the status is ok.
Status U3V_GetImage(U3V_HANDLE stream, std::uint8_t* buffer, std::uint32_t timeout_ms,
                    U3V_IMAGE_HEADER* header) {
    if (stream == nullptr || buffer == nullptr || header == nullptr)
        return status::invalid_parameter;
    auto* s = static_cast<U3vStream*>(stream);
    if (!s->acquiring)
        return status::no_image_available;
    Frame frame;
    // A timeout returns at once with no frame to give back; any other result goes on to the
    // requeue below.
    Status st = s->stream->pop(timeout_ms, frame);
    if (st == status::timeout)
        return status::image_timeout;
    if (st == status::ok) {
        detail::fill_header(frame, *header);
        std::memcpy(buffer, frame.data, frame.size);
    } else {
        // A frame came back but is not usable. Lost packets are named as such, and every other
        // failure is reported as an overrun.
        st = frame.missingPackets != 0 ? status::image_missing_packets : status::data_overrun;
    }
    // Bad frames go back too, otherwise each one would cost the stream a buffer until none were
    // left. It comes after the copy, because the stream may refill the memory once it has it
    // again.
    s->stream->requeue(frame);
    return st;
}

Status U3V_CloseStream(U3V_HANDLE stream) {
    delete static_cast<U3vStream*>(stream);
    return status::ok;
}
Status U3V_CloseEvent(U3V_HANDLE event) {
    delete static_cast<U3vEvent*>(event);
    return status::ok;
}
Status U3V_CloseControl(U3V_HANDLE control) {
    delete static_cast<U3vControl*>(control);
    return status::ok;
}
// Destroys the Device itself. Controls and streams opened from it still point there, so close them
// first.
Status U3V_CloseDevice(U3V_HANDLE device) {
    delete static_cast<U3vDevice*>(device);
    return status::ok;
}

// ---------------------------------------------------------------------------------------------

namespace {

// One parsed description with the functions that reach its registers. The callbacks inside
// `features` hold this object's address, so it must stay where it was allocated and is never
// moved.
struct XmlReader {
    std::mutex mutex;
    XML_READ_MEMORY read = nullptr;
    XML_WRITE_MEMORY write = nullptr;
    std::unique_ptr<Features> features;
    // Storage passed to detail::list_features. It belongs to the reader, so it outlasts the call
    // that fills it and goes away with XML_Close.
    std::vector<XML_FEATURE_NODE> list;
};

// One register access through a function set with XML_SetMemoryFunctions, split into pieces of
// at most 0xFFFF bytes, the most the transport moves per call.
template <typename Access>
Status in_pieces(Access fn, std::uint64_t address, std::uint32_t length, std::uint8_t* bytes) {
    // The functions are null until XML_SetMemoryFunctions is called, so a register access before
    // that ends here with a status.
    if (fn == nullptr)
        return status::camera_not_init;
    while (length > 0) {
        // The minimum is taken in 32 bits before narrowing; casting 0x10000 directly would give 0
        // and the loop would never end. A length of 100000 goes out as 65535 and then 34465 bytes.
        const std::uint16_t n = static_cast<std::uint16_t>(std::min<std::uint32_t>(length, 0xFFFF));
        const Status s = fn(address, n, bytes);
        // Stops at the first failing piece. The pieces before it have already been transferred and
        // are not undone.
        if (s != status::ok)
            return s;
        address += n;
        bytes += n;
        length -= n;
    }
    return status::ok;
}

} // namespace

// The text is copied out by its size, so the caller's buffer needs no terminating zero and may be
// freed after the call. `xml` is written on success only.
Status XML_Init(XML_HANDLE* xml, XML_LOG_CALLBACK, std::uint32_t, const std::uint8_t* buffer,
                std::uint32_t size) {
    if (xml == nullptr || buffer == nullptr || size == 0)
        return status::invalid_parameter;
    // Created before parsing because the lambdas need its address. The later release() hands over
    // the same object, so that address stays good; if parsing fails, the unique_ptr frees it.
    auto reader = std::make_unique<XmlReader>();
    XmlReader* self = reader.get();
    Status s = status::ok;
    // Register accesses go through the functions set later with XML_SetMemoryFunctions.
    reader->features = Features::from_xml(
        std::string(reinterpret_cast<const char*>(buffer), size),
        [self](std::uint64_t address, std::uint32_t length, void* out) {
            return in_pieces(self->read, address, length, static_cast<std::uint8_t*>(out));
        },
        [self](std::uint64_t address, std::uint32_t length, const void* in) {
            // The const is dropped only to share in_pieces with the read side, which needs a
            // writable pointer.
            return in_pieces(self->write, address, length,
                             static_cast<std::uint8_t*>(const_cast<void*>(in)));
        },
        s);
    if (!reader->features)
        return s;
    *xml = reader.release();
    return status::ok;
}

// The lambdas look the pointers up at each access, so new functions apply from the next one. Null
// is accepted and makes accesses return camera_not_init again.
Status XML_SetMemoryFunctions(XML_HANDLE xml, XML_READ_MEMORY read, XML_WRITE_MEMORY write) {
    if (xml == nullptr)
        return status::invalid_parameter;
    auto* r = static_cast<XmlReader*>(xml);
    r->read = read;
    r->write = write;
    return status::ok;
}

Status XML_Close(XML_HANDLE xml) {
    delete static_cast<XmlReader*>(xml);
    return status::ok;
}

// Opens a feature function: it returns from that function on a null argument, then leaves
// `reader`, the lock and `var` in its scope. The lock is thus held until the function returns,
// memory callbacks included. The mutex is not recursive, so those callbacks must not call a
// feature function on the same handle.
#define VZ_READER(var)                                                                             \
    if (xml == nullptr || name == nullptr)                                                         \
        return status::invalid_parameter;                                                          \
    auto* reader = static_cast<XmlReader*>(xml);                                                   \
    std::lock_guard lock(reader->mutex);                                                           \
    Features& var = *reader->features;

Status XML_GetFeatureParameter(XML_HANDLE xml, const char* name, XML_FEATURE_PARAMETER* out) {
    VZ_READER(f);
    return detail::get_parameters(f, name, out);
}

// Takes no feature name, so it does its own checks and locking instead of using VZ_READER. The
// lock also covers `reader->list`, which concurrent calls share.
Status XML_GetFeatureList(XML_HANDLE xml, XML_FEATURE_NODE** head, std::uint32_t* depth) {
    if (xml == nullptr || head == nullptr)
        return status::invalid_parameter;
    auto* reader = static_cast<XmlReader*>(xml);
    std::lock_guard lock(reader->mutex);
    return detail::list_features(*reader->features, reader->list, head, depth);
}

Status XML_GetFeatureInteger(XML_HANDLE xml, const char* name, std::int64_t* value) {
    VZ_READER(f);
    return detail::get_integer(f, name, value);
}
Status XML_SetFeatureInteger(XML_HANDLE xml, const char* name, std::int64_t value) {
    VZ_READER(f);
    return f.set_integer(name, value);
}
Status XML_GetFeatureFloat(XML_HANDLE xml, const char* name, double* value) {
    VZ_READER(f);
    return detail::get_float(f, name, value);
}
Status XML_SetFeatureFloat(XML_HANDLE xml, const char* name, double value) {
    VZ_READER(f);
    return f.set_float(name, value);
}
Status XML_GetFeatureString(XML_HANDLE xml, const char* name, char* value) {
    VZ_READER(f);
    return detail::get_string(f, name, value);
}
Status XML_SetFeatureString(XML_HANDLE xml, const char* name, const char* value) {
    VZ_READER(f);
    return detail::set_string(f, name, value);
}
Status XML_GetFeatureBoolean(XML_HANDLE xml, const char* name, std::int32_t* value) {
    VZ_READER(f);
    return detail::get_boolean(f, name, value);
}
// Any value other than 0 counts as true, so 2 sets the same as 1.
Status XML_SetFeatureBoolean(XML_HANDLE xml, const char* name, std::uint32_t value) {
    VZ_READER(f);
    return f.set_boolean(name, value != 0);
}
Status XML_GetFeatureCommand(XML_HANDLE xml, const char* name, std::int32_t* done) {
    VZ_READER(f);
    return detail::get_command(f, name, done);
}
// The value is ignored: the command is executed even when 0 is passed.
Status XML_SetFeatureCommand(XML_HANDLE xml, const char* name, std::uint32_t) {
    VZ_READER(f);
    return f.execute(name);
}
Status XML_GetFeatureEnumeration(XML_HANDLE xml, const char* name, char* out, std::uint32_t size) {
    VZ_READER(f);
    return detail::get_enumeration(f, name, out, size);
}
Status XML_SetFeatureEnumeration(XML_HANDLE xml, const char* name, const char* text,
                                 std::uint32_t length) {
    VZ_READER(f);
    return detail::set_enumeration(f, name, text, length);
}
Status XML_GetFeatureEnumerationName(XML_HANDLE xml, const char* name, std::uint32_t index,
                                     char* out, std::uint32_t size) {
    VZ_READER(f);
    return detail::get_enumeration_name(f, name, index, out, size);
}
Status XML_GetFeatureInvalidator(XML_HANDLE xml, const char* name, std::uint32_t index, char* out,
                                 std::uint32_t size) {
    VZ_READER(f);
    return detail::get_invalidator(f, name, index, out, size);
}
Status XML_GetFeatureTooltip(XML_HANDLE xml, const char* name, char* out, std::uint32_t size) {
    VZ_READER(f);
    return detail::get_tooltip(f, name, out, size);
}

} // namespace platform::gige::sphinx
