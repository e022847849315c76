// Opening the driver's devices: only the exact name below a device opens, the 257th open fails
// until a close makes room, and the last close writes register 28 once.
#include "fixture.h"

using namespace halvusb;
using namespace halvusb::testing;

namespace {

// Opens and closes handles on the simulated device and checks which names are accepted, how many
// handles fit and what closing sends to the board. Failed opens are judged by last_status, closes
// by the board's control log.
class Opens : public DriverTest {};

// Counts the log entries that match the write in all five fields, adding each comparison as 0 or
// 1.
size_t register28_writes(const usb2board::SimulatedBoard& b) {
    size_t n = 0;
    for (const auto& r : b.control_log())
        n += r.request_type == 0x41 && r.request == 0x70 && r.value == 0 && r.index == 28 &&
             r.length == 0;
    return n;
}

} // namespace

TEST_F(Opens, OnlyTheExactNameBelowTheDeviceOpens) {
    struct Case {
        std::string below;
        bool opens;
    };
    // Other letter case, an empty name and a longer name with the right beginning must all fail.
    for (const Case& c : {Case{"\\STDUSB", true}, Case{"\\stdusb", false}, Case{"\\StdUsb", false},
                          Case{"", false}, Case{"\\STDUSB2", false}, Case{"\\OTHER", false}}) {
        const Handle h = open_device(path() + c.below);
        EXPECT_EQ(h != kInvalidHandle, c.opens) << c.below;
        if (h != kInvalidHandle)
            close_handle(h);
        else
            EXPECT_EQ(last_status(), STATUS_NO_SUCH_FILE) << c.below;
    }
    // A link that a test creates opens the same device.
    create_symbolic_link("\\\\.\\DERAZER5", path());
    const Handle h = open_device("\\\\.\\DERAZER5\\STDUSB");
    EXPECT_NE(h, kInvalidHandle);
    close_handle(h);
    delete_symbolic_link("\\\\.\\DERAZER5");
}

TEST_F(Opens, The257thOpenFailsAndAnyCloseMakesRoom) {
    DebugLines lines;
    std::vector<Handle> handles;
    for (int i = 0; i < 256; ++i) {
        handles.push_back(open());
        ASSERT_NE(handles.back(), kInvalidHandle) << i;
    }
    EXPECT_EQ(open_device(path() + kFileName), kInvalidHandle);
    EXPECT_EQ(last_status(), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_TRUE(lines.contains("HALVUSB: CreateCallback: Too many files open\n"));
    // The handle comes from the middle of the list, so room does not depend on closing the newest
    // one.
    close(handles[100]);
    EXPECT_NE(open(), kInvalidHandle);
}

TEST_F(Opens, TheLastCloseWritesRegister28Once) {
    const Handle a = open();
    const Handle b = open();
    // Whatever the two opens sent is cleared first, so the counts below cover the closes alone.
    board().clear_control_log();
    close(a);
    EXPECT_EQ(register28_writes(board()), 0u);
    close(b);
    EXPECT_EQ(register28_writes(board()), 1u);
    // With one matching write, a log size of 1 shows that the closes sent nothing else.
    EXPECT_EQ(board().control_log().size(), 1u);
}
