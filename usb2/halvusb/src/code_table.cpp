// The I/O-control handlers (configuration, pipes, waits, streams, status, statistics, buffers and
// frames) and the table that names them with their length rules.
#include "code_table.h"

#include "buffers.h"
#include "device.h"
#include "optimized.h"
#include "ring.h"
#include "streams.h"
#include "transfers.h"

#include "platform/debuglog.h"

#include <algorithm>
#include <cstring>

namespace halvusb {

using platform::debug_output;

namespace {

// Copies the value out of the request buffer, so no alignment is needed and the copy survives when
// the answer overwrites the same buffer. The length is not checked here: the table's input rule
// has to cover offset plus sizeof(T).
template <class T>
T read(Call& c, uint32_t offset = 0) {
    T v;
    std::memcpy(&v, c.buffer() + offset, sizeof v);
    return v;
}

// Counterpart of read, equally unchecked: the table's output rule or the handler itself must have
// made sure of the room. The handler also sets irp.information, which tells how many bytes go
// back.
template <class T>
void write(Call& c, const T& v, uint32_t offset = 0) {
    std::memcpy(c.buffer() + offset, &v, sizeof v);
}

// The same limits as in the buffer code, tested here first so that a handler can answer with a
// parameter error of its own.
bool size_ok(uint32_t size) {
    return size != 0 && size <= kMaxBufferSize;
}

// Returns a pointer into the handle's own array, or null when every record is taken. The record is
// not reserved; it counts as free until an allocation fills it.
KBuffer* first_free(Fs& fs) {
    for (KBuffer& r : fs.buffers)
        if (!r.in_use())
            return &r;
    return nullptr;
}

NTSTATUS post_empty(Call& c) {
    post_empty_event(c.fs);
    return STATUS_SUCCESS;
}

// Needs a pipe to be known already. The pipes are read afresh after the selection, because it may
// have changed them, and the reset must go to the current endpoint.
NTSTATUS select_config(Call& c) {
    if (!c.dev.pipes_copy().iso_in)
        return STATUS_INVALID_PARAMETER_3;
    SelectConfiguration(c.dev, 1);
    if (const auto pipe = c.dev.pipes_copy().iso_in)
        ResetPipe(c.dev, pipe->endpoint);
    return STATUS_SUCCESS;
}

NTSTATUS deselect_config(Call& c) {
    SelectConfiguration(c.dev, 0);
    return STATUS_SUCCESS;
}

NTSTATUS reset_pipe(Call& c) {
    const auto pipe = c.dev.pipes_copy().iso_in;
    if (!pipe)
        return STATUS_INVALID_PARAMETER_3;
    ResetPipe(c.dev, pipe->endpoint);
    return STATUS_SUCCESS;
}

// Waits until one of the semaphores on the device's list is signalled and reports its position, or
// -1 on a timeout. The time limit is that of the calling handle, though the list may hold
// semaphores of others.
NTSTATUS wait_multiple(Call& c) {
    std::vector<std::shared_ptr<Semaphore>> list;
    {
        // The list is copied so that the lock is not held during the wait. The shared pointers in
        // the copy keep the semaphores alive even if the list is cleared meanwhile.
        std::lock_guard lock(c.dev.wait_list_lock);
        list = c.dev.wait_list;
    }
    std::vector<DispatcherObject*> objects;
    for (auto& s : list)
        objects.push_back(s.get());
    const NTSTATUS s = wait_any(objects, c.fs.timeout_ms.load());
    int32_t position = -1;
    if (s != STATUS_TIMEOUT) {
        // The wait status counts up from STATUS_WAIT_0, so a signal on the third semaphore gives
        // position 2. The wait has taken one count from that semaphore, and the release puts it
        // back for the call that will fetch the frame.
        position = s - STATUS_WAIT_0;
        list[static_cast<size_t>(position)]->release(); // no frame is consumed
    }
    write(c, position);
    c.irp.information = 4;
    return s;
}

// Positions follow the order of the calls, and wait_multiple reports them. Once kMaxWaitObjects
// are listed, further calls succeed without adding anything.
NTSTATUS add_wait_object(Call& c) {
    std::lock_guard lock(c.dev.wait_list_lock);
    if (c.dev.wait_list.size() < kMaxWaitObjects)
        c.dev.wait_list.push_back(c.fs.frame_semaphore);
    return STATUS_SUCCESS;
}

// Empties the list for the whole device, including entries added through other handles.
NTSTATUS clear_wait_objects(Call& c) {
    std::lock_guard lock(c.dev.wait_list_lock);
    c.dev.wait_list.clear();
    return STATUS_SUCCESS;
}

NTSTATUS abort_stream(Call& c) {
    return abort_optimized_stream(c.dev);
}

NTSTATUS stream_value(Call& c) {
    set_stream_value(c.dev, read<uint32_t>(c));
    return STATUS_SUCCESS;
}

// The table admits only 8 or 12 bytes, which bounds the copy. The 8-byte form carries no frame
// count, so -1 is put in its place.
NTSTATUS start_optimized(Call& c, bool two) {
    StartOptimized start{};
    std::memcpy(&start, c.buffer(), c.in());
    if (c.in() == 8)
        start.frame_count = -1;
    return StartOptimizedIsoStream(c.dev, c.fs, start.frame_size, start.device_address,
                                   start.frame_count, two);
}

NTSTATUS start_optimized48(Call& c) {
    return start_optimized(c, true);
}

NTSTATUS start_optimized24(Call& c) {
    return start_optimized(c, false);
}

// Builds a set of flags. The dual-stream flag can appear only together with the host controller
// flag, while the bulk flag depends on the pipe alone.
NTSTATUS get_status(Call& c) {
    uint32_t value = 0;
    if (const HostControllerEntry* e = c.dev.host_controller)
        value = kStatusHostController | (e->dual_stream ? kStatusDualStream : 0);
    const auto pipe = c.dev.pipes_copy().iso_in;
    if (pipe && pipe->type == usb::PipeType::Bulk)
        value |= kStatusBulkPipe;
    write(c, value);
    c.irp.information = 4;
    return STATUS_SUCCESS;
}

NTSTATUS get_statistics(Call& c) {
    write(c, statistics(c.fs));
    c.irp.information = sizeof(Statistics);
    return STATUS_SUCCESS;
}

// Needs both a count below kMaxBuffers and a free record. The count rises only after the memory
// has been locked, and any failure of the lock is reported as insufficient resources.
NTSTATUS lock_user_buffer(Call& c) {
    const UserRange range = read<UserRange>(c);
    if (!size_ok(range.length))
        return STATUS_INVALID_PARAMETER_2;
    KBuffer* record = c.fs.buffer_count < kMaxBuffers ? first_free(c.fs) : nullptr;
    if (!record)
        return STATUS_INVALID_PARAMETER_3;
    const NTSTATUS s =
        AllocateUserKBuffer(*record, reinterpret_cast<uint8_t*>(range.address), range.length);
    if (!nt_success(s))
        return STATUS_INSUFFICIENT_RESOURCES;
    ++c.fs.buffer_count;
    return STATUS_SUCCESS;
}

// The table sets no output length for descriptors, so the room is checked here; a buffer that is
// too small gets nothing. The caller must pass a length no larger than d.
NTSTATUS copy_descriptor(Call& c, const std::vector<uint8_t>& d, uint32_t length) {
    if (c.out() < length)
        return STATUS_BUFFER_OVERFLOW;
    std::memcpy(c.buffer(), d.data(), length);
    c.irp.information = length;
    return STATUS_SUCCESS;
}

NTSTATUS device_descriptor(Call& c) {
    std::vector<uint8_t> d(18);
    uint32_t got = 0;
    const NTSTATUS s = c.dev.usb->get_descriptor(usb::kDeviceDescriptor, 0, 0, d.data(), 18, &got);
    if (!nt_success(s))
        return s;
    // The first byte of a descriptor is its own length. Taking the smaller of that and the bytes
    // received keeps the copy within what really arrived.
    return copy_descriptor(c, d, std::min<uint32_t>(got, d[0]));
}

// Reads up to 255 bytes first, and reads again at full length only if the descriptor turns out to
// be longer than what arrived.
NTSTATUS configuration_descriptor(Call& c) {
    std::vector<uint8_t> d(255);
    uint32_t got = 0;
    NTSTATUS s =
        c.dev.usb->get_descriptor(usb::kConfigurationDescriptor, 0, 0, d.data(), 255, &got);
    // The total length sits in bytes 2 and 3, so fewer than 4 bytes cannot be evaluated, even if
    // the transfer succeeded.
    if (!nt_success(s) || got < 4)
        return nt_success(s) ? STATUS_UNSUCCESSFUL : s;
    // Low byte first: 0x2C and 0x01 give 0x012C, or 300. That is more than the 255 bytes of the
    // first read, so a second one asks for all 300.
    const uint32_t total = d[2] | (d[3] << 8);
    if (total > got) {
        d.assign(total, 0);
        s = c.dev.usb->get_descriptor(usb::kConfigurationDescriptor, 0, 0, d.data(), total, &got);
        if (!nt_success(s))
            return s;
    }
    // The second read may also come back short; then only the bytes received are returned.
    return copy_descriptor(c, d, std::min(total, got));
}

// Returns the string's text without its header. The answer is as long as the descriptor, because
// the two header bytes dropped in front make room for the two zero bytes at the end.
NTSTATUS get_string(Call& c) {
    const GetStringRequest request = read<GetStringRequest>(c);
    std::vector<uint8_t> d(255);
    uint32_t got = 0;
    const NTSTATUS s = c.dev.usb->get_descriptor(usb::kStringDescriptor, request.index,
                                                 request.language, d.data(), 255, &got);
    if (!nt_success(s))
        return s;
    const uint32_t length = std::min<uint32_t>(got, d[0]);
    // Anything shorter than the header would make length - 2 wrap to a huge copy size.
    if (length < 2)
        return STATUS_UNSUCCESSFUL;
    if (c.out() < length)
        return STATUS_BUFFER_OVERFLOW;
    // The text without the two header bytes, then a 16-bit zero.
    std::memcpy(c.buffer(), d.data() + 2, length - 2);
    // With a descriptor of 10 bytes, the text fills bytes 0 to 7, the zeros go to 8 and 9, and 10
    // bytes are returned.
    c.buffer()[length - 2] = 0;
    c.buffer()[length - 1] = 0;
    c.irp.information = length;
    return STATUS_SUCCESS;
}

// Fills the records from index 0 upward whether or not they are in use; AllocateKBuffer releases
// an occupied one first. The answer is one 8-byte address per buffer.
NTSTATUS alloc_mapped_buffers(Call& c) {
    const AllocMappedBuffers request = read<AllocMappedBuffers>(c);
    if (!size_ok(request.size))
        return STATUS_INVALID_PARAMETER_2;
    // The room needed depends on the count, so the table cannot check it: three buffers need 24
    // bytes of output.
    if (request.count == 0 || request.count > kMaxBuffers ||
        c.out() < request.count * sizeof(uint64_t))
        return STATUS_INVALID_PARAMETER_3;
    for (uint32_t i = 0; i < request.count; ++i) {
        KBuffer& record = c.fs.buffers[i];
        const NTSTATUS s = AllocateKBuffer(record, request.size);
        // A failed allocation shows up as address 0 at its position while the call itself still
        // succeeds, so the caller has to look at each address.
        const uint64_t address = nt_success(s) ? reinterpret_cast<uint64_t>(record.user) : 0;
        write(c, address, i * 8);
    }
    c.fs.buffer_count = request.count;
    c.irp.information = request.count * 8;
    return STATUS_SUCCESS;
}

// The setup packet comes from the request buffer, but the data goes through the caller's memory
// described by the MDL, which is why the table lists this code with method 2.
NTSTATUS vendor_request(Call& c) {
    const SetupPacket setup = read<SetupPacket>(c);
    uint32_t returned = 0;
    const NTSTATUS s = VendorRequest(c.dev, setup, c.irp.mdl_address, c.out(), &returned);
    c.irp.information = returned;
    return s;
}

// Shared by the bulk read and the two endpoint 1 calls. The request buffer names the caller's data
// by address and length; the data itself does not pass through that buffer.
NTSTATUS synchronous_transfer(Call& c, const std::optional<usb::PipeInfo>& pipe, bool in) {
    if (!pipe)
        return STATUS_INVALID_PARAMETER_3;
    const UserRange range = read<UserRange>(c);
    uint32_t moved = 0;
    const NTSTATUS s = BulkRequest_Method3(c.dev, in, reinterpret_cast<uint8_t*>(range.address),
                                           range.length, *pipe, &moved);
    // The number of bytes moved is optional for the caller and is written even when the transfer
    // failed. It may overwrite the range in the same buffer, which has been copied out by then.
    if (c.out() >= 4) {
        write(c, moved);
        c.irp.information = 4;
    }
    return s;
}

NTSTATUS bulk_read(Call& c) {
    return synchronous_transfer(c, c.dev.pipes_copy().iso_in, true);
}

NTSTATUS ep1_read(Call& c) {
    return synchronous_transfer(c, c.dev.pipes_copy().ep1_in, true);
}

NTSTATUS ep1_write(Call& c) {
    return synchronous_transfer(c, c.dev.pipes_copy().ep1_out, false);
}

NTSTATUS start_read_stream(Call& c) {
    return StartBulkReadStream(c.dev, c.fs, read<uint32_t>(c));
}

NTSTATUS stop_read_stream(Call& c) {
    StopBulkReadStream(c.dev, c.fs);
    return STATUS_SUCCESS;
}

// Differs from start_stream only in the last argument, false here and true there.
NTSTATUS start_iso_stream(Call& c) {
    return IsoUsb_StartIsoStream(c.dev, c.fs, read<uint32_t>(c), false);
}

NTSTATUS start_stream(Call& c) {
    return IsoUsb_StartIsoStream(c.dev, c.fs, read<uint32_t>(c), true);
}

NTSTATUS stop_stream(Call& c) {
    return stop_iso_stream(c.dev, c.fs);
}

// Allocates a single buffer in the first free record, unlike alloc_mapped_buffers, which always
// begins at index 0. On failure the address 0 is written and the error status returned as well.
NTSTATUS alloc_buffer(Call& c) {
    const uint32_t size = read<uint32_t>(c);
    if (!size_ok(size))
        return STATUS_INVALID_PARAMETER_3;
    KBuffer* record = first_free(c.fs);
    if (!record)
        return STATUS_BUFFER_OVERFLOW;
    const NTSTATUS s = AllocateKBuffer(*record, size);
    const uint64_t address = nt_success(s) ? reinterpret_cast<uint64_t>(record->user) : 0;
    write(c, address);
    c.irp.information = 8;
    if (nt_success(s))
        ++c.fs.buffer_count;
    return s;
}

// Finds the buffer by the address the caller knows it by, so it serves mapped and locked buffers
// alike. Address 0 never matches.
NTSTATUS free_buffer(Call& c) {
    const uint64_t address = read<uint64_t>(c);
    KBuffer* record = nullptr;
    for (KBuffer& r : c.fs.buffers)
        if (address != 0 && r.in_use() && reinterpret_cast<uint64_t>(r.user) == address)
            record = &r;
    if (!record)
        return STATUS_INVALID_PARAMETER_3;
    // The frame slots point into the buffer's memory and MDL, so the streams have to stop before
    // the record is freed.
    stop_streams(c.dev, c.fs);
    FreeKBuffer(*record);
    // The count is unsigned; the test keeps it from wrapping below 0.
    if (c.fs.buffer_count > 0)
        --c.fs.buffer_count;
    return STATUS_SUCCESS;
}

// The long form only when it fits: a 17 to 19-byte buffer gets the short one.
NTSTATUS answer_event(Call& c, const UsbFrameEvent& e) {
    // The short form relies on the table, which has already turned away output buffers of fewer
    // than 16 bytes.
    const uint32_t length =
        c.out() >= sizeof(UsbFrameEvent) ? sizeof(UsbFrameEvent) : kShortFrameEvent;
    std::memcpy(c.buffer(), &e, length);
    c.irp.information = length;
    return STATUS_SUCCESS;
}

// The event is written on a timeout too, with kFrameTimeout as its index, and the status says the
// same. The priority boost is given only if the thread really had to wait.
NTSTATUS wait_for_event_call(Call& c) {
    bool waited = false;
    const UsbFrameEvent e = wait_for_event(c.fs, &waited);
    if (waited)
        c.irp.priority_boost = 8;
    answer_event(c, e);
    return e.index == kFrameTimeout ? STATUS_TIMEOUT : STATUS_SUCCESS;
}

// Answers with success whatever the event's index says, so the caller has to look at the index.
NTSTATUS test_for_event_call(Call& c) {
    return answer_event(c, test_for_event(c.fs));
}

NTSTATUS release_buffer(Call& c) {
    release_slot(c.fs, read<uint32_t>(c));
    return STATUS_SUCCESS;
}

NTSTATUS start_trace_call(Call& c) {
    start_trace(c.dev);
    return STATUS_SUCCESS;
}

NTSTATUS dump_trace_call(Call& c) {
    return dump_trace(c.dev);
}

// Applies to this handle only. wait_multiple loads the value when its wait begins, so a change
// does not reach a wait already under way there.
NTSTATUS set_timeout(Call& c) {
    c.fs.timeout_ms = read<uint32_t>(c);
    return STATUS_SUCCESS;
}

using R = LengthRule;
// Leaves the length to the handler: those with a variable answer, such as the descriptors, compare
// c.out() themselves.
constexpr R kAny{};
// The status travels with the rule, so each code can fail with its own parameter error when the
// length does not match.
constexpr R exactly(uint32_t n, NTSTATUS s) {
    return {R::Exactly, n, 0, s};
}
constexpr R at_least(uint32_t n, NTSTATUS s) {
    return {R::AtLeast, n, 0, s};
}

// Short names that keep each table entry on one line.
constexpr NTSTATUS P = STATUS_INVALID_PARAMETER;
constexpr NTSTATUS P1 = STATUS_INVALID_PARAMETER_1;
constexpr NTSTATUS P3 = STATUS_INVALID_PARAMETER_3;

// clang-format off
const CodeEntry kCodes[] = {
    {IOCTL_STD_USB_POST_EMPTY_EVENT, "IOCTL_STD_USB_POST_EMPTY_EVENT", 0, kAny, kAny, post_empty},
    {IOCTL_STD_USB_SELECT_CONFIGURATION, "IOCTL_STD_USB_SELECT_CONFIGURATION", 0, kAny, kAny, select_config},
    {IOCTL_STD_USB_DESELECT_CONFIGURATION, "IOCTL_STD_USB_DESELECT_CONFIGURATION", 0, kAny, kAny, deselect_config},
    {IOCTL_STD_USB_RESET_PIPE, "IOCTL_STD_USB_RESET_PIPE", 0, kAny, kAny, reset_pipe},
    {IOCTL_STD_USB_WAIT_MULTIPLE, "IOCTL_STD_USB_WAIT_MULTIPLE", 0, kAny, at_least(4, P3), wait_multiple},
    {IOCTL_STD_USB_ADD_WAIT_OBJECT, "IOCTL_STD_USB_ADD_WAIT_OBJECT", 0, kAny, kAny, add_wait_object},
    {IOCTL_STD_USB_CLEAR_WAIT_OBJECTS, "IOCTL_STD_USB_CLEAR_WAIT_OBJECTS", 0, kAny, kAny, clear_wait_objects},
    {IOCTL_STD_USB_ABORT_STREAM, "IOCTL_STD_USB_ABORT_STREAM", 0, kAny, kAny, abort_stream},
    {IOCTL_STD_USB_SET_STREAM_VALUE, "IOCTL_STD_USB_SET_STREAM_VALUE", 0, exactly(4, P3), kAny, stream_value},
    {IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM48, "IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM48", 0, {R::Either, 8, 12, P}, kAny, start_optimized48},
    {IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24, "IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24", 0, {R::Either, 8, 12, P}, kAny, start_optimized24},
    {IOCTL_STD_USB_GET_STATUS, "IOCTL_STD_USB_GET_STATUS", 0, kAny, at_least(4, P3), get_status},
    {IOCTL_STD_USB_GET_STATISTICS, "IOCTL_STD_USB_GET_STATISTICS", 0, kAny, at_least(20, P3), get_statistics},
    {IOCTL_STD_USB_LOCK_USER_BUFFER, "IOCTL_STD_USB_LOCK_USER_BUFFER", 0, at_least(16, P1), kAny, lock_user_buffer},
    {IOCTL_STD_USB_GET_DEVICE_DESCRIPTOR, "IOCTL_STD_USB_GET_DEVICE_DESCRIPTOR", 0, kAny, kAny, device_descriptor},
    {IOCTL_STD_USB_GET_CONFIGURATION_DESCRIPTOR, "IOCTL_STD_USB_GET_CONFIGURATION_DESCRIPTOR", 0, kAny, kAny, configuration_descriptor},
    {IOCTL_STD_USB_GET_STRING, "IOCTL_STD_USB_GET_STRING", 0, exactly(4, P3), kAny, get_string},
    {IOCTL_STD_USB_ALLOC_MAPPED_BUFFERS, "IOCTL_STD_USB_ALLOC_MAPPED_BUFFERS", 0, at_least(8, P1), kAny, alloc_mapped_buffers},
    {IOCTL_STD_USB_VENDOR_REQUEST, "IOCTL_STD_USB_VENDOR_REQUEST", 2, at_least(8, P3), kAny, vendor_request},
    {IOCTL_STD_USB_BULK_READ, "IOCTL_STD_USB_BULK_READ", 0, at_least(16, P3), kAny, bulk_read},
    {IOCTL_STD_USB_START_READ_STREAM, "IOCTL_STD_USB_START_READ_STREAM", 0, exactly(4, P), kAny, start_read_stream},
    {IOCTL_STD_USB_STOP_READ_STREAM, "IOCTL_STD_USB_STOP_READ_STREAM", 0, kAny, kAny, stop_read_stream},
    {IOCTL_STD_USB_START_ISO_STREAM, "IOCTL_STD_USB_START_ISO_STREAM", 0, exactly(4, P), kAny, start_iso_stream},
    {IOCTL_STD_USB_STOP_STREAM, "IOCTL_STD_USB_STOP_STREAM", 0, kAny, kAny, stop_stream},
    {IOCTL_STD_USB_ALLOC_BUFFER, "IOCTL_STD_USB_ALLOC_BUFFER", 0, at_least(4, P3), at_least(8, P3), alloc_buffer},
    {IOCTL_STD_USB_FREE_BUFFER, "IOCTL_STD_USB_FREE_BUFFER", 0, at_least(8, P1), kAny, free_buffer},
    {IOCTL_STD_USB_WAIT_FOR_EVENT, "IOCTL_STD_USB_WAIT_FOR_EVENT", 0, kAny, at_least(16, P3), wait_for_event_call},
    {IOCTL_STD_USB_RELEASE_BUFFER, "IOCTL_STD_USB_RELEASE_BUFFER", 0, exactly(4, P), kAny, release_buffer},
    {IOCTL_STD_USB_START_TRACE, "IOCTL_STD_USB_START_TRACE", 0, kAny, kAny, start_trace_call},
    {IOCTL_STD_USB_DUMP_TRACE, "IOCTL_STD_USB_DUMP_TRACE", 0, kAny, kAny, dump_trace_call},
    {IOCTL_STD_USB_TEST_FOR_EVENT, "IOCTL_STD_USB_TEST_FOR_EVENT", 0, kAny, at_least(16, P3), test_for_event_call},
    {IOCTL_STD_USB_SET_TIMEOUT, "IOCTL_STD_USB_SET_TIMEOUT", 0, exactly(4, P3), kAny, set_timeout},
    {IOCTL_STD_USB_EP1_READ, "IOCTL_STD_USB_EP1_READ", 0, at_least(16, P3), kAny, ep1_read},
    {IOCTL_STD_USB_EP1_WRITE, "IOCTL_STD_USB_EP1_WRITE", 0, at_least(16, P3), kAny, ep1_write},
    {IOCTL_STD_USB_START_STREAM, "IOCTL_STD_USB_START_STREAM", 0, exactly(4, P), kAny, start_stream},
};
// clang-format on
static_assert(std::size(kCodes) == 35);

} // namespace

// The span refers to a constant array that lives as long as the driver, so callers may keep it.
std::span<const CodeEntry> code_table() {
    return kCodes;
}

// Searches from the front and returns the first match, or null for an unknown code. The pointer
// leads into the table and is not owned by the caller.
const CodeEntry* find_code(uint32_t code) {
    for (const CodeEntry& e : kCodes)
        if (e.code == code)
            return &e;
    return nullptr;
}

// Runs every I/O control call: device state, handle, code and lengths are checked in that order,
// and only then is the handler called. Handlers can therefore count on a started device, a handle
// and the lengths their table entry promises.
NTSTATUS OnDeviceIoControl(DeviceObject& device, Irp& irp) {
    auto* dev = device.extension_as<DeviceExtension>();
    if (!dev || dev->signature != kDeviceSignature)
        return STATUS_DEVICE_REMOVED;
    if (!dev->started || dev->removed || dev->stop_pending || dev->remove_pending)
        return STATUS_DELETE_PENDING;
    // From here on the device counts as in use. A refusal returns before Hold exists, so nothing
    // is released that was not acquired.
    if (!nt_success(dev->remove_lock.acquire()))
        return STATUS_DELETE_PENDING;
    dev->io_count.acquire(); // nothing marks it removing: it counts, it never refuses
    // Gives both back on every return below, including the error returns and the handler's own, in
    // the reverse order of taking them.
    struct Hold {
        DeviceExtension& dev;
        ~Hold() {
            dev.io_count.release();
            dev.remove_lock.release();
        }
    } hold{*dev};
    auto* fs = irp.file ? static_cast<Fs*>(irp.file->context) : nullptr;
    if (!fs)
        return STATUS_INVALID_PARAMETER;
    const CodeEntry* entry = find_code(irp.code);
    if (!entry) {
        platform::debug_printf("STATUS_INVALID_DEVICE_REQUEST: %08X\n", irp.code);
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    // The lengths are tested before the handler runs because read and write copy without any check
    // of their own.
    if (!entry->in.accepts(irp.in_length))
        return entry->in.fails_with;
    if (!entry->out.accepts(irp.out_length)) {
        if (entry->code == IOCTL_STD_USB_WAIT_FOR_EVENT)
            debug_output("HALVUSB: WAIT_FOR_EVENT: Invalid Parameter\n");
        if (entry->code == IOCTL_STD_USB_TEST_FOR_EVENT)
            debug_output("HALVUSB: TEST_FOR_EVENT: Invalid Parameter\n");
        return entry->out.fails_with;
    }
    // Buffered requests answer in a system buffer as large as the larger of the two lengths.
    if (entry->method == 0 && irp.system_buffer.size() < std::max(irp.in_length, irp.out_length))
        irp.system_buffer.resize(std::max(irp.in_length, irp.out_length));
    // The buffer now holds the larger length. With 8 bytes in and 24 out it has 24, enough for
    // three addresses from alloc_mapped_buffers.
    Call call{*dev, *fs, irp};
    // Handlers that return data set this themselves; for the others it stays 0 and no bytes are
    // reported.
    irp.information = 0;
    return entry->handler(call);
}

} // namespace halvusb
