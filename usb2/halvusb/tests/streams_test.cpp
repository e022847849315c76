// The five stream kinds end to end on the simulated board and host controller.
#include "../src/driver.h"
#include "../src/optimized.h"

#include "fixture.h"

#include "platform/wdm/hal.h"
#include "platform/wdm/host.h"
#include "platform/wdm/memory.h"

using namespace halvusb;
using namespace halvusb::testing;

namespace {

// Streams frames of this many bytes from the simulated board to a test's buffers and checks
// content, numbering and statistics. A test opens a handle, allocates buffers, starts a stream and
// only then lets the board send; collect waits for events, finds each frame in the buffers, checks
// it and releases its slot. Buffers must exist before the start, because the slots are carved from
// them. Classes derived from Streams change the simulated hardware, and the BuildItd tests check
// the descriptors and the transaction order without a stream.
constexpr uint32_t kFrame = 12000;

struct Kind {
    const char* name;
    uint32_t start;
    // Bulk streams have their own stop code and need a configuration selected before the start.
    bool bulk;
};

const Kind kKinds[] = {
    {"standard, one pipe", IOCTL_STD_USB_START_ISO_STREAM, false},
    {"standard, two pipes", IOCTL_STD_USB_START_STREAM, false},
    {"optimized 24", IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24, false},
    {"optimized 48", IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM48, false},
    {"bulk read", IOCTL_STD_USB_START_READ_STREAM, true},
};

class Streams : public DriverTest {
protected:
    // Derived fixtures pass their altered configuration through here, so it is in place before the
    // system is built.
    explicit Streams(usb2board::SystemConfig config = {}) : DriverTest(config) {}

    // The optimized kinds take a structure, the others just the frame size. A negative count is
    // left out by sending 8 of the 12 bytes. The index given as on must name the board behind the
    // handle, since that board's address goes into the request.
    NTSTATUS start(Handle h, uint32_t code, int32_t count = -1, size_t on = 0) {
        if (code == IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24 ||
            code == IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM48) {
            const StartOptimized s{kFrame, board(on).config().address, count};
            return call(h, code, &s, count < 0 ? 8 : 12).status;
        }
        return call_in(h, code, kFrame).status;
    }

    // Waits for `n` frames and checks that each is intact and, `in_step`, that the board's frame
    // number is its picture number; the pictures seen.
    std::vector<int32_t> collect(Handle h, const std::vector<uint8_t*>& buffers, int n,
                                 uint32_t per_buffer, bool in_step = true) {
        std::vector<int32_t> pictures;
        // The bound ends the loop when too few frames arrive: for 3 frames at most 30 events are
        // read. The result can therefore be shorter than n, and callers check its size.
        for (int tries = 0; tries < 10 * n && static_cast<int>(pictures.size()) < n; ++tries) {
            const UsbFrameEvent e = wait_event(h);
            if (e.index < 0)
                continue;
            // Slots are numbered through the buffers in order. With two per buffer, index 5 lies
            // in buffer 2 at offset 12000.
            const uint8_t* frame = buffers[e.index / per_buffer] + (e.index % per_buffer) * kFrame;
            EXPECT_EQ(e.length, static_cast<int32_t>(kFrame));
            uint32_t number = 0;
            std::memcpy(&number, frame, 4);
            // The board's number in the first four bytes is also what the rest of the frame is
            // checked against.
            EXPECT_TRUE(usb2board::check_frame(frame, kFrame, number)) << "picture " << e.picture;
            if (in_step) {
                EXPECT_EQ(number, static_cast<uint32_t>(e.picture));
            }
            pictures.push_back(e.picture);
            // The slot goes back only after the checks, since the producer may refill it at once.
            // Without the release the ring would run out of slots.
            call_in(h, IOCTL_STD_USB_RELEASE_BUFFER, static_cast<uint32_t>(e.index));
        }
        return pictures;
    }
};

} // namespace

TEST_F(Streams, EveryKindDeliversIntactFramesInPictureOrder) {
    for (const Kind& kind : kKinds) {
        const Handle h = open();
        if (kind.bulk)
            call(h, IOCTL_STD_USB_SELECT_CONFIGURATION);
        const auto buffers = alloc_buffers(h, 2 * kFrame, 4);
        ASSERT_EQ(start(h, kind.start), STATUS_SUCCESS) << kind.name;
        // The board begins after the stream is ready, so its first frame becomes picture 0 and
        // both numberings agree.
        board().start_frames(kFrame, 1024);
        const auto pictures = collect(h, buffers, 20, 2);
        ASSERT_EQ(pictures.size(), 20u) << kind.name;
        // The order is strict but gaps are allowed, because a frame dropped for want of a slot
        // still uses a number.
        for (size_t i = 1; i < pictures.size(); ++i)
            EXPECT_GT(pictures[i], pictures[i - 1]) << kind.name;
        EXPECT_EQ(stats(h).lost, 0u) << kind.name;
        const uint32_t stop =
            kind.bulk ? IOCTL_STD_USB_STOP_READ_STREAM : IOCTL_STD_USB_STOP_STREAM;
        EXPECT_EQ(call(h, stop).status, STATUS_SUCCESS) << kind.name;
        board().stop_frames();
        EXPECT_EQ(wait_event(h).index, kNoStream) << kind.name;
        if (kind.bulk) {
            EXPECT_EQ(wait_event(h, IOCTL_STD_USB_TEST_FOR_EVENT).index, kFrameEmpty);
            call(h, IOCTL_STD_USB_DESELECT_CONFIGURATION);
        }
        close(h);
    }
    // No timer resolution request may outlive the streams; the next test shows one in force while
    // an optimized stream runs.
    EXPECT_EQ(requested_timer_resolution(), 0u);
}

TEST_F(Streams, OptimizedStreamWithAFrameCountStopsAssembling) {
    const Handle h = open();
    // One buffer holds all eight slots here, hence the 8 passed to collect.
    const auto buffers = alloc_buffers(h, 8 * kFrame, 1);
    ASSERT_EQ(start(h, IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24, 3), STATUS_SUCCESS);
    EXPECT_EQ(requested_timer_resolution(), 40000u);
    board().start_frames(kFrame, 1024);
    EXPECT_EQ(collect(h, buffers, 3, 8), (std::vector<int32_t>{0, 1, 2}));
    // The shorter timeout makes the missing fourth frame show quickly.
    call_in(h, IOCTL_STD_USB_SET_TIMEOUT, uint32_t{50});
    EXPECT_EQ(wait_event(h).index, kFrameTimeout);
    // The board keeps sending, yet no further number is used once the count is reached.
    EXPECT_EQ(stats(h).pictures, 3u);
    // Only one optimized stream per handle.
    EXPECT_EQ(start(h, IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM48), STATUS_DEVICE_BUSY);
    EXPECT_EQ(call(h, IOCTL_STD_USB_STOP_STREAM).status, STATUS_SUCCESS);
}

TEST_F(Streams, FaultsLoseOrAbandonFramesAndTheNumbersStayInStep) {
    struct Case {
        const char* name;
        uint32_t start;
        usb2board::Fault fault;
        const char* line;
        uint32_t lost;
    };
    using usb2board::FaultKind;
    // Lost and abandoned frames differ in the statistics: the oversize and transaction error rows
    // raise the lost count, while the abandoning rows leave it at 0. A null line means that no
    // debug output is checked.
    const Case cases[] = {
        {"babble is used",
         IOCTL_STD_USB_START_ISO_STREAM,
         {FaultKind::PacketStatus, 2, 0, 0xC0000012},
         "HALVUSB: USBD_STATUS_BABBLE_DETECTED\n",
         0},
        {"other packet status abandons",
         IOCTL_STD_USB_START_ISO_STREAM,
         {FaultKind::PacketStatus, 2, 0, 0xC0000005},
         "BAD PACKET USBD STATUS",
         0},
        {"2048-byte packet abandons",
         IOCTL_STD_USB_START_ISO_STREAM,
         {FaultKind::ShortIsoPacket, 2},
         nullptr,
         0},
        {"oversize is lost",
         IOCTL_STD_USB_START_STREAM,
         {FaultKind::Oversize, 2},
         "FRAME IS OVERSIZED",
         1},
        {"transaction error is lost",
         IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM48,
         {FaultKind::PacketStatus, 2, 4, 0x10000000},
         "BAD Packet status",
         1},
        {"swapped packets are put back in order",
         IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24,
         {FaultKind::SwapPackets, 2, 3},
         nullptr,
         0},
    };
    for (const Case& c : cases) {
        DebugLines lines;
        const Handle h = open();
        const auto buffers = alloc_buffers(h, 2 * kFrame, 4);
        // The fault is registered before the board sends, so it is in place when the affected
        // frame comes.
        board().add_fault(c.fault);
        ASSERT_EQ(start(h, c.start), STATUS_SUCCESS) << c.name;
        board().start_frames(kFrame, 1024);
        // Abandoned frames take a number even when nothing was being assembled, so the
        // board's frame numbers and the pictures need not stay equal.
        const auto pictures = collect(h, buffers, 6, 2, false);
        // Whatever the fault does to one frame, the stream must go on and deliver six intact ones.
        ASSERT_EQ(pictures.size(), 6u) << c.name;
        const Statistics s = stats(h);
        EXPECT_EQ(s.lost, c.lost) << c.name;
        if (c.line) {
            EXPECT_TRUE(lines.contains(c.line)) << c.name;
        }
        call(h, IOCTL_STD_USB_STOP_STREAM);
        board().stop_frames();
        close(h);
        // The old system is destroyed before the new one is built; a plain assignment would
        // construct the second while the first still exists.
        system_.reset();
        system_ = std::make_unique<usb2board::SimulatedSystem>(config_);
    }
}

TEST_F(Streams, AbortDropsTheFrameBeingAssembled) {
    DebugLines lines;
    const Handle h = open();
    const auto buffers = alloc_buffers(h, 8 * kFrame, 1);
    ASSERT_EQ(start(h, IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24), STATUS_SUCCESS);
    board().start_frames(kFrame, 1024);
    collect(h, buffers, 2, 8);
    // The abort ends a frame, not the stream: three more frames must arrive without a new start.
    EXPECT_EQ(call(h, IOCTL_STD_USB_ABORT_STREAM).status, STATUS_SUCCESS);
    EXPECT_EQ(collect(h, buffers, 3, 8, false).size(), 3u);
    // Frames the ring already held can come out before the next transfer sees the abort.
    for (int more = 0; more < 50 && !lines.contains("Forced BAD Packet status"); ++more)
        ASSERT_EQ(collect(h, buffers, 1, 8, false).size(), 1u);
    EXPECT_TRUE(lines.contains("IsoUsb_ProcessTransfer: Forced BAD Packet status"));
    call(h, IOCTL_STD_USB_STOP_STREAM);
}

class OnePipeBoard : public Streams {
protected:
    OnePipeBoard()
        : Streams([] {
              usb2board::SystemConfig c;
              c.second_pipe = false;
              return c;
          }()) {}
};

// The start succeeds although the second pipe is missing; the debug line is what shows the
// fallback.
TEST_F(OnePipeBoard, TheTwoPipeStartRunsTheOnePipeStream) {
    DebugLines lines;
    const Handle h = open();
    const auto buffers = alloc_buffers(h, 2 * kFrame, 4);
    ASSERT_EQ(start(h, IOCTL_STD_USB_START_STREAM), STATUS_SUCCESS);
    EXPECT_TRUE(lines.contains("HALVUSB: Device does not support 48 MB transfers"));
    board().start_frames(kFrame, 1024);
    EXPECT_EQ(collect(h, buffers, 4, 2).size(), 4u);
    call(h, IOCTL_STD_USB_STOP_STREAM);
}

// Gives the host controller other vendor and device ids, which leaves the optimized streams
// unavailable.
class UnknownController : public Streams {
protected:
    UnknownController()
        : Streams([] {
              usb2board::SystemConfig c;
              c.controller_vendor = 0x1234;
              c.controller_device = 0x5678;
              return c;
          }()) {}
};

TEST_F(UnknownController, OnlyTheStandardStreamsRun) {
    const Handle h = open();
    const auto buffers = alloc_buffers(h, 2 * kFrame, 4);
    // The preset 99 makes sure that the 0 checked below was written by the driver.
    uint32_t status = 99;
    call(h, IOCTL_STD_USB_GET_STATUS, nullptr, 0, &status, 4);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(start(h, IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(start(h, IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM48), STATUS_INSUFFICIENT_RESOURCES);
    // Abort is refused with the same status as the optimized starts, while the standard stream
    // below still starts and stops.
    EXPECT_EQ(call(h, IOCTL_STD_USB_ABORT_STREAM).status, STATUS_INSUFFICIENT_RESOURCES);
    ASSERT_EQ(start(h, IOCTL_STD_USB_START_ISO_STREAM), STATUS_SUCCESS);
    board().start_frames(kFrame, 1024);
    EXPECT_EQ(collect(h, buffers, 3, 2).size(), 3u);
    EXPECT_EQ(call(h, IOCTL_STD_USB_STOP_STREAM).status, STATUS_SUCCESS);
}

class TwoBoards : public Streams {
protected:
    TwoBoards()
        : Streams([] {
              usb2board::SystemConfig c;
              c.boards = 2;
              return c;
          }()) {}
    HostControllerEntry* entry(size_t i) {
        // An unplugged node may have no top device any more, which gives null instead of an entry.
        auto device = top_device(*system().node(i));
        return device ? device->extension_as<DeviceExtension>()->host_controller : nullptr;
    }
};

TEST_F(TwoBoards, BoardsOnOneControllerShareOneEntryUntilBothStop) {
    ASSERT_NE(entry(0), nullptr);
    EXPECT_EQ(entry(0), entry(1));
    EXPECT_EQ(entry(0)->usage, 2u);
    // The pointer is kept because the entry is examined after the devices that lead to it are
    // gone.
    HostControllerEntry* shared = entry(1);
    system().unplug(0);
    // One of two users has left, so the count drops to 1 and the registers stay mapped for the
    // other board.
    EXPECT_EQ(shared->usage, 1u);
    EXPECT_NE(shared->registers, nullptr);
    const Handle h = open(0); // the second board is the only one now
    const auto buffers = alloc_buffers(h, 2 * kFrame, 4);
    // The handle's index counts the devices still present, while the board index is fixed: open(0)
    // goes with board 1.
    ASSERT_EQ(start(h, IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24, -1, 1), STATUS_SUCCESS);
    system().board(1).start_frames(kFrame, 1024);
    EXPECT_EQ(collect(h, buffers, 3, 2).size(), 3u);
    call(h, IOCTL_STD_USB_STOP_STREAM);
    system().unplug(1);
    // The last user's removal clears the registers, but the entry itself can still be read.
    EXPECT_EQ(shared->registers, nullptr);
}

TEST(BuildItd, DescribesEightTransactionsOf3072BytesOnSevenPages) {
    PhysicalBlock area = allocate_physical(0xC0000);
    PhysicalBlock pool = allocate_physical(4096);
    auto* a = reinterpret_cast<uint32_t*>(pool.address);
    auto* b = reinterpret_cast<uint32_t*>(pool.address + 128);
    // Eight transactions of 3072 bytes fill exactly six pages. Starting 0x100 into a page pushes
    // the end into a seventh.
    const uint8_t* data = area.address + 0x6000 + 0x100; // not page aligned
    BuildItd(a, b, true, 2, 5, data, 1024);
    BuildItd(b, nullptr, true, 6, 5, data, 1024);
    // The link holds the physical address, as the controller reads it; in the last descriptor the
    // value 1 ends the list.
    EXPECT_EQ(a[0], physical_address(b));
    EXPECT_EQ(b[0], 1u);
    for (uint32_t t = 0; t < 8; ++t) {
        // For transaction 5 the offset is 0x3D00, which gives page 3 and offset 0xD00 within it.
        const uint32_t rel = 0x100 + 3072 * t;
        EXPECT_EQ(a[1 + t], 0x80000000u | (3072u << 16) | ((rel >> 12) << 12) | (rel & 0xFFF)) << t;
    }
    EXPECT_EQ(b[8] & 0x8000u, 0x8000u) << "interrupt on the last transaction without a next iTD";
    EXPECT_EQ(a[8] & 0x8000u, 0u);
    const uint32_t page0 = (area.physical + 0x6000) & ~0xFFFu;
    // The low twelve bits of a page-aligned address are free, so the first pointers also carry
    // endpoint, device address, direction, packet size and the three packets per transaction.
    EXPECT_EQ(a[9], page0 | (2u << 8) | 5);
    EXPECT_EQ(b[9], page0 | (6u << 8) | 5);
    EXPECT_EQ(a[10], (page0 + 4096) | (1u << 11) | 1024);
    EXPECT_EQ(a[11], (page0 + 8192) | 3);
    EXPECT_EQ(a[15], page0 + 6 * 4096);
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(a[i], 0u);
    free_physical(area);
    free_physical(pool);
}

TEST(BuildItd, TheTwoEndpointStreamExaminesTransactionsInTheControllersOrder) {
    using T = Transaction;
    std::vector<T> expected;
    for (uint8_t t = 0; t < 8; ++t) {
        // Both endpoints take turns within each transaction number, which gives 16 entries.
        expected.push_back({false, t});
        expected.push_back({true, t});
    }
    EXPECT_EQ(transaction_order48(1), expected);
    // With 8 in place of 1 the first entry, {false, 0}, is left out and the other 15 keep their
    // order.
    expected.erase(expected.begin());
    EXPECT_EQ(transaction_order48(8), expected);
}
