// Control transfers (vendor and class requests) and the synchronous transfers.
#include "fixture.h"

using namespace halvusb;
using namespace halvusb::testing;

namespace {

class ControlTransfers : public DriverTest {};

} // namespace

class ControlTransfersAccess : public ControlTransfers {
public:
    // The output buffer serves both directions: it holds the bytes to send when bit 7 of `type` is
    // clear and receives the answer when it is set. The last setup field stays 0 because the
    // driver takes the transfer length from the buffer length.
    Result send(Handle h, uint8_t type, uint8_t request, void* data, uint32_t length) {
        const SetupPacket setup{type, request, 0x1234, 0x0001, 0};
        return call(h, IOCTL_STD_USB_VENDOR_REQUEST, &setup, sizeof setup, data, length);
    }
};

TEST_F(ControlTransfersAccess, TypeAndRecipientChooseTheRequestAndStandardIsRefused) {
    const Handle h = open();
    DebugLines lines;
    struct Case {
        uint8_t type;
        NTSTATUS status;
        bool sent;
    };
    // Bits 5 and 6 of the type byte select standard (0), class (1), vendor (2) or reserved (3),
    // and the low five bits select the recipient. 0x00 and 0x80 are standard, 0x61 is reserved,
    // and 0x44 is a vendor request to recipient 4, so these four never reach the board.
    const Case cases[] = {
        {0x41, STATUS_SUCCESS, true},
        {0xC1, STATUS_SUCCESS, true},
        {0x40, STATUS_SUCCESS, true},
        {0x23, STATUS_SUCCESS, true},
        {0xA2, STATUS_SUCCESS, true},
        {0x00, STATUS_INVALID_PARAMETER, false},
        {0x80, STATUS_INVALID_PARAMETER, false},
        {0x61, STATUS_INVALID_PARAMETER, false},
        {0x44, STATUS_INVALID_PARAMETER, false},
    };
    for (const Case& c : cases) {
        // Clearing the log for each case makes its size the number of requests sent by this case
        // alone, either 0 or 1.
        board().clear_control_log();
        uint8_t data[6] = {1, 2, 3, 4, 5, 6};
        const Result r = send(h, c.type, 0x71, data, sizeof data);
        EXPECT_EQ(r.status, c.status) << std::hex << int(c.type);
        EXPECT_EQ(board().control_log().size(), c.sent ? 1u : 0u) << std::hex << int(c.type);
        // Host-to-device requests return no bytes even though data went out.
        EXPECT_EQ(r.returned, c.sent && (c.type & 0x80) ? 6u : 0u) << std::hex << int(c.type);
        if (c.sent && !(c.type & 0x80)) {
            EXPECT_EQ(board().control_log()[0].data, std::vector<uint8_t>(data, data + 6));
        }
    }
    EXPECT_TRUE(lines.contains("HALVUSB: VendorRequest: Illegal Type\n"));
}

TEST_F(ControlTransfersAccess, TransactionErrorsAreRetriedUpToOneHundredAttempts) {
    const Handle h = open();
    struct Case {
        uint32_t usbd;
        uint32_t count;
        NTSTATUS status;
        size_t attempts;
    };
    // With 99 injected failures the hundredth attempt succeeds. With 100 the attempts run out and
    // the call fails. The other status code is not retried, so one failure ends the call after a
    // single attempt.
    const Case cases[] = {
        {0xC0000011, 99, STATUS_SUCCESS, 100},
        {0xC0000011, 100, STATUS_UNSUCCESSFUL, 100},
        {0xC0000004, 1, STATUS_UNSUCCESSFUL, 1},
    };
    for (const Case& c : cases) {
        DebugLines lines;
        board().clear_control_log();
        board().inject_control_status(c.usbd, c.count);
        const Result r = send(h, 0x41, 0x70, nullptr, 0);
        EXPECT_EQ(r.status, c.status) << c.count;
        EXPECT_EQ(board().control_log().size(), c.attempts) << c.count;
        // The first attempt is not a retry, so 100 attempts end with retry number 99 in both
        // cases.
        if (c.usbd == 0xC0000011) {
            EXPECT_TRUE(lines.contains("VendorRequest: Retry #99\n"));
        }
        board().inject_control_status(0, 0);
        board().clear_control_log();
        send(h, 0x41, 0x70, nullptr, 0); // drains what is left
    }
}

TEST_F(ControlTransfersAccess, SlowTransfersAreCancelledAfterTheirLimit) {
    const Handle h = open();
    struct Case {
        uint8_t request;
        uint64_t delay;
        NTSTATUS status;
    };
    // The delays lie 100 ms on either side of the two limits: 2000 ms for ordinary requests and
    // 20000 ms for request 0x98. A transfer that never completes must also end at the limit.
    const Case cases[] = {
        {0x71, 1900, STATUS_SUCCESS},
        {0x71, 2100, STATUS_CANCELLED},
        {0x98, 2100, STATUS_SUCCESS},
        {0x98, 19900, STATUS_SUCCESS},
        {0x98, 20100, STATUS_CANCELLED},
        {0x71, usb2board::SimulatedBoard::kNever, STATUS_CANCELLED},
    };
    for (const Case& c : cases) {
        board().inject_control_delay(c.delay, 1);
        const uint64_t start = platform::clock::now_ms();
        uint8_t data[4];
        EXPECT_EQ(send(h, 0xC1, c.request, data, 4).status, c.status) << c.delay;
        const uint64_t limit = c.request == 0x98 ? 20000 : 2000;
        // Time is read from the fixture's virtual clock. The 50 ms allow for the cancellation that
        // follows the limit.
        EXPECT_LE(platform::clock::now_ms() - start, std::max<uint64_t>(limit, 0) + 50) << c.delay;
    }
}

// 0x18000 bytes exceed the largest piece of 0x10000, so the read takes two transfers, of 0x10000
// and 0x8000 bytes. Offset 0x10001 is the second byte of the second one, and the 0xEE fill would
// show if it had not been written.
TEST_F(ControlTransfers, SynchronousTransfersMoveTheCallersMemory) {
    const Handle h = open();
    std::vector<uint8_t> memory(0x18000, 0xEE);
    const UserRange range{static_cast<uint32_t>(memory.size()), 0,
                          reinterpret_cast<uint64_t>(memory.data())};
    uint32_t moved = 0;
    const Result r = call(h, IOCTL_STD_USB_EP1_READ, &range, sizeof range, &moved, 4);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(moved, memory.size());
    EXPECT_EQ(memory[0x10001], 1); // the second piece starts again at 0
    // Memory that does not belong to the process must be refused through the status, without a
    // crash.
    const UserRange bad{64, 0, 0x1000};
    EXPECT_EQ(call(h, IOCTL_STD_USB_EP1_WRITE, &bad, sizeof bad, &moved, 4).status,
              STATUS_INVALID_PARAMETER_3);
}
