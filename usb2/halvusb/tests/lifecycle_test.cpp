// Device life cycle: PnP and power requests, removal under running requests, late closes.
#include "../src/driver.h"

#include "fixture.h"

#include "platform/wdm/host.h"

#include <thread>

using namespace halvusb;
using namespace halvusb::testing;

namespace {

// Drives a simulated board's device node through PnP and power requests and checks which status a
// request on an open handle gets afterwards. State changes come either from minor codes sent
// straight to the node or from the system unplugging it, and status_request then probes the driver
// through a handle opened beforehand. The steps of a test share one simulated system, so a changed
// device state stays in force until the fixture is set up again.
class LifeCycle : public DriverTest {
protected:
    platform::wdm::DeviceNode& node() { return *system().node(0); }
    NTSTATUS status_request(Handle h) {
        uint32_t value = 0;
        return call(h, IOCTL_STD_USB_GET_STATUS, nullptr, 0, &value, 4).status;
    }
};

} // namespace

TEST_F(LifeCycle, PnpSequencesOpenOrRefuseTheDevice) {
    namespace m = platform::wdm::pnp;
    struct Case {
        const char* name;
        std::vector<uint8_t> minors;
        NTSTATUS status;
    };
    // Each sequence runs against a started device. A query alone already makes requests fail with
    // delete pending, and the matching cancel puts the device back in service. The completed
    // removal is the one row that answers device removed.
    const Case cases[] = {
        {"started", {}, STATUS_SUCCESS},
        {"query stop", {m::kQueryStop}, STATUS_DELETE_PENDING},
        {"cancelled query stop", {m::kQueryStop, m::kCancelStop}, STATUS_SUCCESS},
        {"query remove", {m::kQueryRemove}, STATUS_DELETE_PENDING},
        {"cancelled query remove", {m::kQueryRemove, m::kCancelRemove}, STATUS_SUCCESS},
        {"stopped", {m::kQueryStop, m::kStop}, STATUS_DELETE_PENDING},
        {"restarted", {m::kQueryStop, m::kStop, m::kStart}, STATUS_SUCCESS},
        {"capabilities", {m::kQueryCapabilities}, STATUS_SUCCESS},
        {"surprise removal", {m::kSurpriseRemoval}, STATUS_DELETE_PENDING},
        {"removed", {m::kSurpriseRemoval, m::kRemove}, STATUS_DEVICE_REMOVED},
    };
    for (const Case& c : cases) {
        // The handle exists before the minors are sent, so a row tests requests on an open handle
        // and not whether a new open would succeed.
        const Handle h = open();
        ASSERT_NE(h, kInvalidHandle) << c.name;
        for (uint8_t minor : c.minors)
            EXPECT_EQ(send_pnp(node(), minor), STATUS_SUCCESS) << c.name;
        EXPECT_EQ(status_request(h), c.status) << c.name;
        close(h);
        // A stopped or removed device must not carry over to the next row, so the fixture is
        // rebuilt after the handle is closed. The pairs stay balanced: the framework's own
        // TearDown matches the last SetUp here.
        TearDown();
        SetUp();
    }
}

TEST_F(LifeCycle, SurpriseRemovalEndsAWaitWithNoStreamAndSendsNoUnconfigure) {
    const Handle h = open();
    alloc_buffers(h, 2 * 12000, 4);
    const StartOptimized start{12000, board().config().address, -1};
    // The length of 8 ends before the last member, so the frame count of -1 is not handed over.
    ASSERT_EQ(call(h, IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24, &start, 8).status,
              STATUS_SUCCESS);
    std::atomic<bool> waiting{false};
    UsbFrameEvent seen{};
    std::thread waiter([&] {
        waiting = true;
        seen = wait_event(h);
    });
    // The wait holds the remove lock while it runs.
    auto* ext = top_device(node())->extension_as<DeviceExtension>();
    // The flag is set before wait_event is entered, so on its own it would let the unplug overtake
    // the wait. The lock count shows that the request is inside the driver.
    while (!waiting || ext->remove_lock.count() < 2)
        std::this_thread::yield();
    system().unplug(0, true);
    // The waiter writes seen without a lock; joining the thread puts that write before the reads
    // below.
    waiter.join();
    EXPECT_EQ(seen.index, kNoStream);
    // The value stays 0 here, whereas the orderly removal in the next test ends at 0xFF.
    EXPECT_EQ(board().selected_configuration(), 0u) << "configuration kept";
    EXPECT_EQ(status_request(h), STATUS_DEVICE_REMOVED);
    EXPECT_EQ(ioctl(h, IOCTL_STD_USB_GET_STATUS, nullptr, 0, nullptr, 0, nullptr).win32, 1617u);
    EXPECT_EQ(close(h), STATUS_DEVICE_REMOVED);
    EXPECT_TRUE(interface_paths(*parse_guid(kInterfaceClass)).empty());
}

TEST_F(LifeCycle, AnOrderlyRemovalUnconfiguresTheBoard) {
    const Handle h = open();
    EXPECT_EQ(send_pnp(node(), pnp::kQueryRemove), STATUS_SUCCESS);
    system().unplug(0, false);
    EXPECT_EQ(board().selected_configuration(), 0xFFu);
    EXPECT_EQ(close(h), STATUS_DEVICE_REMOVED);
}

TEST_F(LifeCycle, SleepingStatesAreRefusedAndPowerChangesAreRecorded) {
    namespace pw = platform::wdm::power;
    DebugLines lines;
    struct Case {
        uint8_t minor;
        pw::Type type;
        uint32_t state;
        NTSTATUS status;
    };
    // Type and state count together: state 4 is refused for the system but accepted for the
    // device. The rows run in order on one device, and both debug lines checked afterwards come
    // from this run.
    const Case cases[] = {
        {pw::kQueryPower, pw::Type::System, 1, STATUS_SUCCESS},
        {pw::kQueryPower, pw::Type::System, 2, STATUS_NOT_SUPPORTED},
        {pw::kQueryPower, pw::Type::System, 4, STATUS_NOT_SUPPORTED},
        {pw::kQueryPower, pw::Type::System, 6, STATUS_NOT_SUPPORTED},
        {pw::kQueryPower, pw::Type::Device, 4, STATUS_SUCCESS},
        {pw::kSetPower, pw::Type::Device, 4, STATUS_SUCCESS},
        {pw::kSetPower, pw::Type::System, 1, STATUS_SUCCESS},
        {pw::kWaitWake, pw::Type::System, 0, STATUS_SUCCESS},
    };
    send_pnp(node(), pnp::kQueryCapabilities);
    for (const Case& c : cases)
        EXPECT_EQ(send_power(node(), c.minor, c.type, c.state), c.status)
            << int(c.minor) << " " << c.state;
    EXPECT_TRUE(lines.contains("Removing power from the device\n"));
    EXPECT_TRUE(lines.contains("Adding power to the device\n"));
    // After a surprise removal the driver completes power requests with delete pending.
    send_pnp(node(), pnp::kSurpriseRemoval);
    EXPECT_EQ(send_power(node(), pw::kSetPower, pw::Type::Device, 1), STATUS_DELETE_PENDING);
}

TEST_F(LifeCycle, AStopReleasesTheBuffersAndStreamsOfEveryHandle) {
    const Handle h = open();
    const auto buffers = alloc_buffers(h, 4096, 2);
    ASSERT_EQ(call_in(h, IOCTL_STD_USB_START_ISO_STREAM, uint32_t{4096}).status, STATUS_SUCCESS);
    // The three minors must come in this order to take the device out of service and back while
    // the handle stays open.
    send_pnp(node(), pnp::kQueryStop);
    send_pnp(node(), pnp::kStop);
    send_pnp(node(), pnp::kStart);
    // Back in service: the handle has no buffers and no stream any more.
    EXPECT_EQ(wait_event(h).index, kNoStream);
    // The old address is sent as a plain 64-bit number, and the driver no longer finds a buffer
    // for it.
    EXPECT_EQ(call_in(h, IOCTL_STD_USB_FREE_BUFFER, reinterpret_cast<uint64_t>(buffers[0])).status,
              STATUS_INVALID_PARAMETER_3);
    // The same start succeeded before the stop; now there is no buffer left to carve slots from.
    EXPECT_EQ(call_in(h, IOCTL_STD_USB_START_ISO_STREAM, uint32_t{4096}).status,
              STATUS_INSUFFICIENT_RESOURCES);
}
