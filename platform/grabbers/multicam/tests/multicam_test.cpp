// The simulated channel driver: surfaces filled in turn and signalled, the driver's open count,
// injected failures, and the data width and window that follow format and sensor.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/multicam.h"
#include "platform/multicam_sim.h"

using namespace multicam;

namespace {

// Exercises the simulated MultiCam driver, mostly through its C calls and in one test through
// Boards and Channel. The fixture resets the simulation and opens the driver before each test,
// then closes it, so every test starts with one open. OnSignal serves as the driver callback and
// collects what it sees in a Seen record, which the test reads after waitIdle. Failures are
// injected by call name through sim::Control.
class MultiCam : public testing::Test {
protected:
    void SetUp() override {
        sim::Reset();
        ASSERT_EQ(McOpenDriver(nullptr), MC_OK);
    }
    void TearDown() override { McCloseDriver(); }
};

struct Seen {
    std::mutex mutex;
    std::vector<std::pair<McHandle, uint8_t>> surfaces; // handle, first byte
};

// The record comes from the context given at registration. The first byte is copied during the
// callback because the surface is filled again later. A failed ASSERT returns from this function,
// so a null address is not read.
void OnSignal(McSignalInfo* info) {
    auto* seen = static_cast<Seen*>(info->context);
    void* address = nullptr;
    ASSERT_EQ(McGetParamPtr(info->signal_info, param::SurfaceAddr, &address), MC_OK);
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->surfaces.emplace_back(info->signal_info, *static_cast<uint8_t*>(address));
}

} // namespace

TEST_F(MultiCam, ActiveChannelFillsItsSurfacesInTurnAndSignalsThem) {
    sim::SetSurfaceCount(2);
    sim::SetImageSize(100, 4);
    McHandle ch = 0;
    ASSERT_EQ(McCreate(MC_CHANNEL, &ch), MC_OK);
    // Two boards are simulated, so index 2 is one past the last.
    EXPECT_EQ(McSetParamInt(ch, param::DriverIndex, 2), MC_NO_BOARD_FOUND);
    ASSERT_EQ(McSetParamInt(ch, param::DriverIndex, 1), MC_OK);
    // Activation needs a camera file first; the same call succeeds below once CamFile is set.
    EXPECT_EQ(McSetParamInt(ch, param::ChannelState, state::Active), MC_NO_CAMERA_FILE);
    EXPECT_EQ(McSetParamInt(ch, param::ChannelState, 4), MC_INVALID_VALUE);
    ASSERT_EQ(McSetParamStr(ch, param::CamFile, "line2048"), MC_OK);
    Seen seen;
    ASSERT_EQ(McRegisterCallback(ch, OnSignal, &seen), MC_OK);
    ASSERT_EQ(McSetParamInt(ch, param::ChannelState, state::Active), MC_OK);
    sim::Control().trigger(2);
    sim::Control().waitIdle();
    EXPECT_TRUE(seen.surfaces.empty()); // the signal is not enabled yet
    ASSERT_EQ(McSetParamInt(ch, param::SignalEnable + SignalSurfaceFilled, SignalEnableOn), MC_OK);
    sim::Control().trigger(3);
    sim::Control().waitIdle();
    ASSERT_EQ(seen.surfaces.size(), 3u);
    // Three frames over two surfaces visit them as A, B, A, so the first and third handles match.
    EXPECT_EQ(seen.surfaces[0].first, seen.surfaces[2].first);
    EXPECT_NE(seen.surfaces[0].first, seen.surfaces[1].first);
    EXPECT_EQ(seen.surfaces[0].second, 2); // frames 0 and 1 were made before the signal was on
    int64_t pitch = 0;
    EXPECT_EQ(McGetParamInt64(seen.surfaces[0].first, param::SurfacePitch, &pitch), MC_OK);
    // A row of 100 one-byte pixels is rounded up to 2 * 64 = 128 bytes.
    EXPECT_EQ(pitch, 128); // rows start on 64-byte boundaries
    // The window is locked while the channel is active. After Idle the same call is accepted and
    // the image width goes from 100 to 64.
    EXPECT_EQ(McSetParamInt(ch, param::WindowX, 64), MC_BUSY);
    ASSERT_EQ(McSetParamInt(ch, param::ChannelState, state::Idle), MC_OK);
    EXPECT_EQ(McSetParamInt(ch, param::WindowX, 64), MC_OK);
    int32_t width = 0;
    EXPECT_EQ(McGetParamInt(ch, param::ImageSizeX, &width), MC_OK);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(McDelete(ch), MC_OK);
    EXPECT_EQ(McDelete(ch), MC_INVALID_HANDLE);
}

TEST_F(MultiCam, DriverIsCountedAndInjectedFailuresReachTheCallers) {
    EXPECT_EQ(sim::OpenCount(), 1);
    ASSERT_EQ(McOpenDriver(nullptr), MC_OK);
    // The nested open raises the count to 2 and this close brings it back to 1, leaving the
    // fixture's own open in place.
    EXPECT_EQ(McCloseDriver(), MC_OK);
    EXPECT_EQ(sim::OpenCount(), 1);
    int32_t boards = 0;
    EXPECT_EQ(McGetParamInt(MC_CONFIGURATION, param::BoardCount, &boards), MC_OK);
    EXPECT_EQ(boards, 2);
    // The failure is tied to one parameter identifier and used up by one matching call: the
    // constructor's Connector set passes, the first CamFile set throws and the identical second
    // one succeeds.
    sim::Control().failNext("McSetParamStr:0x2c000", MC_INVALID_VALUE);
    Boards::Init();
    Channel channel(Boards::At(0), "M");
    EXPECT_THROW(channel.SetParam(param::CamFile, "x"), Exception);
    EXPECT_NO_THROW(channel.SetParam(param::CamFile, "x"));
    // Count() is one past the last valid index, so At must refuse it.
    EXPECT_THROW(Boards::At(Boards::Count()), Exception);
    sim::Control().failNext("McOpenDriver", MC_INTERNAL_ERROR);
    EXPECT_EQ(McOpenDriver(nullptr), MC_INTERNAL_ERROR);
    EXPECT_EQ(*sim::LastChannelText(param::Connector), "M");
}

TEST_F(MultiCam, DataWidthFollowsTheColourFormatAndTheSensorCutsTheWindow) {
    const std::pair<int32_t, int32_t> formats[] = {{ColorFormatY8, DataWidth8},
                                                   {ColorFormatY10, DataWidth10},
                                                   {ColorFormatY16, DataWidth16},
                                                   {ColorFormatRGB24, DataWidthColor24}};
    for (auto [format, width] : formats) {
        sim::SetColorFormat(format);
        McHandle ch = 0;
        ASSERT_EQ(McCreate(MC_CHANNEL, &ch), MC_OK);
        int32_t value = 0;
        EXPECT_EQ(McGetParamInt(ch, param::DataWidth, &value), MC_OK);
        EXPECT_EQ(value, width) << format;
        // The data width is derived from the colour format and cannot be set.
        EXPECT_EQ(McSetParamInt(ch, param::DataWidth, 1), MC_BAD_PARAMETER);
        EXPECT_EQ(McDelete(ch), MC_OK);
    }
    sim::SetSensorSize(1000, 800);
    McHandle ch = 0;
    ASSERT_EQ(McCreate(MC_CHANNEL, &ch), MC_OK);
    // Each axis is cut on its own: 1200 exceeds the sensor's 1000 and becomes 1000, while 600 fits
    // within 800 and stays.
    ASSERT_EQ(McSetParamInt(ch, param::WindowX, 1200), MC_OK);
    ASSERT_EQ(McSetParamInt(ch, param::WindowY, 600), MC_OK);
    int32_t x = 0, y = 0;
    EXPECT_EQ(McGetParamInt(ch, param::ImageSizeX, &x), MC_OK);
    EXPECT_EQ(McGetParamInt(ch, param::ImageSizeY, &y), MC_OK);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 600);
    EXPECT_EQ(McDelete(ch), MC_OK);
}
