// Every I/O-control code: input and output lengths against status and bytes returned.
#include "fixture.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/mman.h>

#include "platform/temp_dir.h"

using namespace halvusb;
using namespace halvusb::testing;

namespace {

// Packs the values one after another without padding, so the argument types fix the input length
// to the byte. For example, bytes(uint32_t, uint16_t, uint8_t) gives 7 bytes, one short of a
// request made of two 32-bit fields.
template <class... T>
std::vector<uint8_t> bytes(T... values) {
    std::vector<uint8_t> out;
    auto add = [&](auto v) {
        const size_t at = out.size();
        out.resize(at + sizeof v);
        std::memcpy(out.data() + at, &v, sizeof v);
    };
    (add(values), ...);
    return out;
}

// One call and its answer: `in` is the exact input, `out` the output length offered, and
// `returned` the byte count the driver must report. An `out` of 0 passes a null output pointer.
struct Row {
    uint32_t code;
    std::vector<uint8_t> in;
    uint32_t out;
    NTSTATUS status;
    uint32_t returned;
};

class CodeTable : public DriverTest {};

} // namespace

// Many rows come in pairs on either side of a limit. Two mapped buffers need 2 * 8 = 16 output
// bytes, so 15 is refused; 1025 buffers are refused even with the full 8200 bytes, which shows a
// limit on the count itself. A frame event returns 16 bytes for an output of 16 to 19 and 20 bytes
// for 20. Some inputs must match exactly: a string request of 4 bytes is accepted, while 3 or 8
// are not.
TEST_F(CodeTable, LengthsGiveTheirStatusAndBytesReturned) {
    // Must be set before the rows run, so that the log file the driver writes lands in a temporary
    // directory and not in the user's own state directory.
    platform::testing::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path.c_str(), 1);
    // Real, page-aligned memory for the rows that hand the driver a user address: the lock row
    // uses all 8192 bytes and the bulk read the first 4096. Rows with 0x1000 use an address
    // outside this mapping and expect a failure.
    void* user = ::mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const uint64_t address = reinterpret_cast<uint64_t>(user);
    // Short names keep each row of the table on one line. P1, P2 and P3 are different status
    // codes, so a row also fixes which check refuses the call.
    const NTSTATUS P = STATUS_INVALID_PARAMETER, P1 = STATUS_INVALID_PARAMETER_1,
                   P2 = STATUS_INVALID_PARAMETER_2, P3 = STATUS_INVALID_PARAMETER_3,
                   OK = STATUS_SUCCESS, NORES = STATUS_INSUFFICIENT_RESOURCES,
                   OVER = STATUS_BUFFER_OVERFLOW;
    // The release request takes exactly four bytes: this value is accepted, while the same number
    // sent as a uint64_t is refused.
    const uint32_t u4 = 4;
    // clang-format off
    const std::vector<Row> rows = {
        {IOCTL_STD_USB_POST_EMPTY_EVENT, {}, 0, OK, 0},
        {IOCTL_STD_USB_SELECT_CONFIGURATION, {}, 0, OK, 0},
        {IOCTL_STD_USB_DESELECT_CONFIGURATION, {}, 0, OK, 0},
        {IOCTL_STD_USB_RESET_PIPE, {}, 0, OK, 0},
        {IOCTL_STD_USB_WAIT_MULTIPLE, {}, 4, STATUS_TIMEOUT, 4},
        {IOCTL_STD_USB_WAIT_MULTIPLE, {}, 3, P3, 0},
        {IOCTL_STD_USB_ADD_WAIT_OBJECT, {}, 0, OK, 0},
        {IOCTL_STD_USB_CLEAR_WAIT_OBJECTS, {}, 0, OK, 0},
        {IOCTL_STD_USB_ABORT_STREAM, {}, 0, OK, 0},
        {IOCTL_STD_USB_SET_STREAM_VALUE, bytes(uint32_t{1024}), 0, OK, 0},
        {IOCTL_STD_USB_SET_STREAM_VALUE, bytes(uint16_t{1}, uint8_t{0}), 0, P3, 0},
        {IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM48, bytes(uint32_t{4096}, uint16_t{2}, uint8_t{0}), 0, P, 0},
        {IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM48, bytes(uint32_t{4096}, uint32_t{2}), 0, NORES, 0},
        {IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24, bytes(uint32_t{4096}, uint32_t{2}, int32_t{3}, uint8_t{0}), 0, P, 0},
        {IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24, bytes(uint32_t{0}, uint32_t{2}, int32_t{3}), 0, P, 0},
        {IOCTL_STD_USB_GET_STATUS, {}, 4, OK, 4},
        {IOCTL_STD_USB_GET_STATUS, {}, 3, P3, 0},
        {IOCTL_STD_USB_GET_STATISTICS, {}, 20, OK, 20},
        {IOCTL_STD_USB_GET_STATISTICS, {}, 19, P3, 0},
        {IOCTL_STD_USB_LOCK_USER_BUFFER, bytes(uint32_t{4096}, uint32_t{0}, uint32_t{0}, uint16_t{0}, uint8_t{0}), 0, P1, 0},
        {IOCTL_STD_USB_LOCK_USER_BUFFER, bytes(uint32_t{0}, uint32_t{0}, address), 0, P2, 0},
        {IOCTL_STD_USB_LOCK_USER_BUFFER, bytes(uint32_t{0x3F00001}, uint32_t{0}, address), 0, P2, 0},
        {IOCTL_STD_USB_LOCK_USER_BUFFER, bytes(uint32_t{8192}, uint32_t{0}, address), 0, OK, 0},
        {IOCTL_STD_USB_LOCK_USER_BUFFER, bytes(uint32_t{4096}, uint32_t{0}, uint64_t{0x1000}), 0, NORES, 0},
        {IOCTL_STD_USB_GET_DEVICE_DESCRIPTOR, {}, 18, OK, 18},
        {IOCTL_STD_USB_GET_DEVICE_DESCRIPTOR, {}, 17, OVER, 0},
        {IOCTL_STD_USB_GET_CONFIGURATION_DESCRIPTOR, {}, 255, OK, 53},
        {IOCTL_STD_USB_GET_CONFIGURATION_DESCRIPTOR, {}, 52, OVER, 0},
        {IOCTL_STD_USB_GET_STRING, bytes(uint8_t{3}, uint8_t{0}, uint16_t{0x409}), 255, OK, 14},
        {IOCTL_STD_USB_GET_STRING, bytes(uint8_t{3}, uint8_t{0}, uint16_t{0x409}), 13, OVER, 0},
        {IOCTL_STD_USB_GET_STRING, bytes(uint8_t{3}, uint8_t{0}, uint8_t{9}), 255, P3, 0},
        {IOCTL_STD_USB_GET_STRING, bytes(uint64_t{3}), 255, P3, 0},
        {IOCTL_STD_USB_ALLOC_MAPPED_BUFFERS, bytes(uint32_t{4096}, uint16_t{2}, uint8_t{0}), 16, P1, 0},
        {IOCTL_STD_USB_ALLOC_MAPPED_BUFFERS, bytes(uint32_t{0x3F00001}, uint32_t{2}), 16, P2, 0},
        {IOCTL_STD_USB_ALLOC_MAPPED_BUFFERS, bytes(uint32_t{4096}, uint32_t{1025}), 8200, P3, 0},
        {IOCTL_STD_USB_ALLOC_MAPPED_BUFFERS, bytes(uint32_t{4096}, uint32_t{0}), 16, P3, 0},
        {IOCTL_STD_USB_ALLOC_MAPPED_BUFFERS, bytes(uint32_t{4096}, uint32_t{2}), 15, P3, 0},
        {IOCTL_STD_USB_ALLOC_MAPPED_BUFFERS, bytes(uint32_t{4096}, uint32_t{2}), 16, OK, 16},
        {IOCTL_STD_USB_VENDOR_REQUEST, bytes(uint32_t{0xC1}, uint16_t{0}, uint8_t{0}), 4, P3, 0},
        {IOCTL_STD_USB_VENDOR_REQUEST, bytes(uint8_t{0xC1}, uint8_t{0x71}, uint16_t{0}, uint16_t{5}, uint16_t{4}), 4, OK, 4},
        {IOCTL_STD_USB_VENDOR_REQUEST, bytes(uint8_t{0x41}, uint8_t{0x70}, uint16_t{1}, uint16_t{5}, uint16_t{4}), 4, OK, 0},
        {IOCTL_STD_USB_VENDOR_REQUEST, bytes(uint8_t{0x00}, uint8_t{0x06}, uint16_t{1}, uint16_t{0}, uint16_t{0}), 4, P, 0},
        {IOCTL_STD_USB_BULK_READ, bytes(uint32_t{64}, uint32_t{0}, uint32_t{0}, uint16_t{0}, uint8_t{0}), 4, P3, 0},
        {IOCTL_STD_USB_BULK_READ, bytes(uint32_t{4096}, uint32_t{0}, address), 4, OK, 4},
        {IOCTL_STD_USB_BULK_READ, bytes(uint32_t{4096}, uint32_t{0}, uint64_t{0x1000}), 4, P3, 0},
        {IOCTL_STD_USB_START_READ_STREAM, bytes(uint16_t{4}), 0, P, 0},
        {IOCTL_STD_USB_START_READ_STREAM, bytes(uint32_t{4096}), 0, P, 0},
        {IOCTL_STD_USB_STOP_READ_STREAM, {}, 0, OK, 0},
        {IOCTL_STD_USB_START_ISO_STREAM, bytes(uint32_t{4096}, uint8_t{0}), 0, P, 0},
        {IOCTL_STD_USB_START_ISO_STREAM, bytes(uint32_t{4096}), 0, NORES, 0},
        {IOCTL_STD_USB_STOP_STREAM, {}, 0, P, 0},
        {IOCTL_STD_USB_ALLOC_BUFFER, bytes(uint32_t{4096}), 8, OK, 8},
        {IOCTL_STD_USB_ALLOC_BUFFER, bytes(uint32_t{4096}), 7, P3, 0},
        {IOCTL_STD_USB_ALLOC_BUFFER, bytes(uint32_t{0}), 8, P3, 0},
        {IOCTL_STD_USB_FREE_BUFFER, bytes(uint32_t{0}), 0, P1, 0},
        {IOCTL_STD_USB_FREE_BUFFER, bytes(uint64_t{0}), 0, P3, 0},
        {IOCTL_STD_USB_FREE_BUFFER, bytes(address), 0, P3, 0},
        {IOCTL_STD_USB_WAIT_FOR_EVENT, {}, 16, OK, 16},
        {IOCTL_STD_USB_WAIT_FOR_EVENT, {}, 19, OK, 16},
        {IOCTL_STD_USB_WAIT_FOR_EVENT, {}, 20, OK, 20},
        {IOCTL_STD_USB_WAIT_FOR_EVENT, {}, 15, P3, 0},
        {IOCTL_STD_USB_RELEASE_BUFFER, bytes(u4), 0, OK, 0},
        {IOCTL_STD_USB_RELEASE_BUFFER, bytes(uint64_t{4}), 0, P, 0},
        {IOCTL_STD_USB_START_TRACE, {}, 0, OK, 0},
        {IOCTL_STD_USB_DUMP_TRACE, {}, 0, OK, 0},
        {IOCTL_STD_USB_TEST_FOR_EVENT, {}, 20, OK, 20},
        {IOCTL_STD_USB_TEST_FOR_EVENT, {}, 15, P3, 0},
        {IOCTL_STD_USB_SET_TIMEOUT, bytes(uint32_t{100}), 0, OK, 0},
        {IOCTL_STD_USB_SET_TIMEOUT, bytes(uint16_t{100}), 0, P3, 0},
        {IOCTL_STD_USB_EP1_READ, bytes(uint32_t{64}, uint32_t{0}, address), 4, OK, 4},
        {IOCTL_STD_USB_EP1_READ, bytes(uint32_t{64}, uint32_t{0}), 4, P3, 0},
        {IOCTL_STD_USB_EP1_WRITE, bytes(uint32_t{64}, uint32_t{0}, address), 4, OK, 4},
        {IOCTL_STD_USB_START_STREAM, bytes(uint32_t{4096}), 0, NORES, 0},
        {IOCTL_STD_USB_START_STREAM, {}, 0, P, 0},
        {0x223F40, {}, 0, STATUS_INVALID_DEVICE_REQUEST, 0},
    };
    // clang-format on
    std::set<uint32_t> seen;
    DebugLines lines;
    // Every row opens a new handle and closes it at the end, so that a buffer, lock or timeout set
    // on one handle does not change the answer of the next row.
    for (const Row& row : rows) {
        const Handle h = open();
        ASSERT_NE(h, kInvalidHandle);
        // Filled with 0xEE so that a write by the driver can be seen. The eight extra bytes keep
        // the vector from being empty when a row offers no output.
        std::vector<uint8_t> out(row.out + 8, 0xEE);
        const Result r = call(h, row.code, row.in.data(), static_cast<uint32_t>(row.in.size()),
                              row.out ? out.data() : nullptr, row.out);
        EXPECT_EQ(r.status, row.status)
            << std::hex << row.code << " in " << row.in.size() << " out " << std::dec << row.out;
        // Status and byte count are compared separately because neither implies the other:
        // WAIT_MULTIPLE ends in STATUS_TIMEOUT yet returns its 4 bytes, while an outgoing vendor
        // request succeeds with 0.
        EXPECT_EQ(r.returned, row.returned) << std::hex << row.code << " in " << row.in.size();
        // A call that reports no bytes must leave the caller's buffer alone. This covers refused
        // lengths as well as the outgoing vendor request, for which the output buffer holds the
        // data to send.
        if (r.returned == 0 && row.out) {
            EXPECT_EQ(out[0], 0xEE) << "data written by " << std::hex << row.code;
        }
        seen.insert(row.code);
        close(h);
    }
    // Codes appear in several rows and the set counts each once: 35 known codes plus 0x223F40. A
    // row for a further code means raising this number.
    EXPECT_EQ(seen.size(), 36u); // every code and one unknown
    // The refused code is printed as eight upper-case hex digits with leading zeros.
    EXPECT_TRUE(lines.contains("STATUS_INVALID_DEVICE_REQUEST: 00223F40"));
    EXPECT_TRUE(lines.contains("HALVUSB: WAIT_FOR_EVENT: Invalid Parameter"));
    EXPECT_TRUE(lines.contains("HALVUSB: VendorRequest: Illegal Type"));
    // The file must be below the temporary directory, which shows that the driver took its
    // location from XDG_STATE_HOME.
    EXPECT_TRUE(std::filesystem::exists(state.path / "vz" / "halvusb.log"));
    ::munmap(user, 8192);
    ::unsetenv("XDG_STATE_HOME");
}

// Checks the contents of answers whose lengths the table covers, then the list of wait objects.
// That list is shared between handles: the waits go through `h`, which never adds itself, and
// still see the events of the others.
TEST_F(CodeTable, AnswersCarryTheirValues) {
    const Handle h = open();
    uint32_t status = 0;
    call(h, IOCTL_STD_USB_GET_STATUS, nullptr, 0, &status, 4);
    EXPECT_EQ(status, kStatusHostController | kStatusDualStream);

    const GetStringRequest request{3, 0, 0x409};
    uint8_t text[64] = {};
    const Result s = call(h, IOCTL_STD_USB_GET_STRING, &request, 4, text, sizeof text);
    // Six characters of two bytes each plus a two-byte terminator make 14. The count is what
    // proves that the terminator was sent, since `text` starts out as zeros.
    ASSERT_EQ(s.returned, 14u);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), u"VZ0001");
    EXPECT_EQ(text[12] | text[13], 0);

    // No stream was started on this handle, so the event carries kNoStream and -1 in place of real
    // values. The record starts as zeros, so each -1 must have come from the driver.
    UsbFrameEvent e{};
    call(h, IOCTL_STD_USB_WAIT_FOR_EVENT, nullptr, 0, &e, sizeof e);
    EXPECT_EQ(e.index, kNoStream);
    EXPECT_EQ(e.picture, -1);
    EXPECT_EQ(e.length, -1);
    EXPECT_EQ(e.queued, -1);
    EXPECT_EQ(e.time, 0u);

    // A 17th wait object leaves the list at 16.
    std::vector<Handle> handles;
    // Handles 0 to 15 take the positions of the same number. The 17th call finds the list full, so
    // an event posted on handles[16] wakes nobody and the wait reports position -1.
    for (int i = 0; i < 17; ++i) {
        handles.push_back(open());
        call(handles.back(), IOCTL_STD_USB_ADD_WAIT_OBJECT);
    }
    call(handles[16], IOCTL_STD_USB_POST_EMPTY_EVENT);
    int32_t position = 0;
    EXPECT_EQ(call(h, IOCTL_STD_USB_WAIT_MULTIPLE, nullptr, 0, &position, 4).status,
              STATUS_TIMEOUT);
    EXPECT_EQ(position, -1);
    call(handles[15], IOCTL_STD_USB_POST_EMPTY_EVENT);
    // On success the status is itself the position of the signalled object, here 15, and the
    // output value repeats it.
    EXPECT_EQ(call(h, IOCTL_STD_USB_WAIT_MULTIPLE, nullptr, 0, &position, 4).status, 15);
    EXPECT_EQ(position, 15);
    // No frame was consumed: the count is still there, and a closed handle leaves the list.
    close(handles[15]);
    // handles[16] still has its posted event, yet the wait times out: a handle that was turned
    // away is not moved up when a place becomes free.
    EXPECT_EQ(call(h, IOCTL_STD_USB_WAIT_MULTIPLE, nullptr, 0, &position, 4).status,
              STATUS_TIMEOUT);
}
