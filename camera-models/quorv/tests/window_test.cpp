// Window, ROI, binning, frame combine, sensor channels and the multiple-ROI table with its
// totals.
#include "quorv_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace quorv_testing;

TEST_F(QuorvTest, WindowWidthInStepsOf32) {
    int32_t applied = 0;
    ASSERT_EQ(set_int("Window.W", 100, &applied), 6);
    EXPECT_EQ(applied, 96);
    EXPECT_EQ(camera->peek32(0x284), 96u);
    ASSERT_EQ(set_int("Window.W", 97, &applied), 6); // one up: the next step
    EXPECT_EQ(applied, 128);
    // The sensor and interface windows follow.
    EXPECT_EQ(camera->peek32(0x244), 128u);
    EXPECT_EQ(camera->peek32(0x4CC), 128u);
    EXPECT_EQ(get_int("Window.WInterface"), 128);
}

TEST_F(QuorvTest, WindowXPushesTheWidthBackAndEveryWidthHasItsStartDelay) {
    ASSERT_EQ(set_int("Window.W", 96), 6);
    sent();
    int32_t x = 0;
    ASSERT_EQ(set_int("Window.X", 600, &x), 6);
    EXPECT_EQ(x, 576);
    EXPECT_EQ(camera->peek32(0x280), 576u);
    EXPECT_EQ(camera->peek32(0x284), 64u);
    const Writes w = sent();
    // The start delay for width 64 at full-well setting 0 comes right before the width.
    const size_t width = index_of(w, 0x284, 64);
    ASSERT_LT(width, w.size());
    ASSERT_GT(width, 0u);
    EXPECT_EQ(w[width - 1], (std::pair<uint32_t, uint32_t>{0x210, 36}));
}

TEST_F(QuorvTest, StartDelayFollowsTheFullWellSetting) {
    ASSERT_EQ(set_int("Window.W", 640), 6);
    ASSERT_EQ(set_mode("SensorFullWell", 3), 6);
    EXPECT_EQ(camera->peek32(0x210), 160u);
    ASSERT_EQ(set_mode("SensorFullWell", 1), 6);
    EXPECT_EQ(camera->peek32(0x210), 112u);
}

TEST_F(QuorvTest, AWidthOutsideTheStartDelayTableIsRefused) {
    camera->poke32(0x284, 700); // a camera value no table covers
    sent();
    EXPECT_EQ(set_mode("SensorFullWell", 0), -994);
    EXPECT_TRUE(values_at(sent(), 0x210).empty());
}

TEST_F(QuorvTest, WindowHeightAndRowInStepsOf4) {
    int32_t applied = 0;
    ASSERT_EQ(set_int("Window.H", 102, &applied), 6);
    EXPECT_EQ(applied, 100);
    ASSERT_EQ(set_int("Window.Y", 450, &applied), 6);
    EXPECT_EQ(applied, 448);
    EXPECT_EQ(camera->peek32(0x254), 64u); // the height gave way at the last row
    EXPECT_EQ(camera->peek32(0x4D0), 448u);
    EXPECT_EQ(camera->peek32(0x4D4), 64u);
    EXPECT_EQ(camera->peek32(0x568), 64u);
    ASSERT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(camera->peek32(0x250), 0u);
    EXPECT_EQ(camera->peek32(0x254), 512u);
    EXPECT_EQ(camera->peek32(0x284), 640u);
}

TEST_F(QuorvTest, BinningRules) {
    ASSERT_EQ(set_int("Window.H", 4), 6);
    int32_t applied = 0;
    ASSERT_EQ(set_int("Binning.Y", 3, &applied), 6);
    EXPECT_EQ(applied, 2); // 4 rows binned by 8 leave none
    EXPECT_EQ(get_int("Window.HInterface"), 1);
    // Mono16 keeps a binning: with Y at 0, X cannot go to 0.
    ASSERT_EQ(set_int("Binning.Y", 0), 6);
    ASSERT_EQ(set_int("Binning.X", 1), 6);
    ASSERT_EQ(set_mode("DataResolution", 6), 6);
    ASSERT_EQ(set_int("Binning.X", 0, &applied), 6);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(camera->peek32(0x584), 1u);
    // Both binnings off clear the bit shift and saturation mode.
    ASSERT_EQ(set_mode("DataResolution", 0), 6);
    camera->poke32(0x58C, 3);
    ASSERT_EQ(set_int("Binning.X", 0), 6);
    EXPECT_EQ(camera->peek32(0x58C), 0u);
}

TEST_F(QuorvTest, CrosshairStaysOnItsSensorColumn) {
    ASSERT_EQ(set_int("Binning.X", 1), 6);
    ASSERT_EQ(set_int("Crosshairs.X", 101), 0);
    EXPECT_EQ(camera->peek32(0x3CC), 50u);
    EXPECT_EQ(get_int("Crosshairs.X"), 100);
    ASSERT_EQ(set_int("Binning.X", 2), 6);
    EXPECT_EQ(camera->peek32(0x3CC), 25u);
}

TEST_F(QuorvTest, SensorChannelsAndTaps) {
    const struct {
        int32_t item;
        uint32_t code;
        int32_t taps;
    } cases[] = {{1, 3, 0}, {3, 2, 1}, {4, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_EQ(set_mode("SensorChannels", c.item), 6);
        EXPECT_EQ(camera->peek32(0x12C), c.code);
        EXPECT_EQ(get_int("SensorChannels"), c.item);
        EXPECT_EQ(get_int("SensorTaps"), c.taps);
    }
    EXPECT_EQ(set_int("Decimation.Y", 1), 6);
    EXPECT_EQ(get_int("Decimation.Y"), 1);
}

TEST_F(QuorvTest, FrameCombineStaysWithin12800Rows) {
    int32_t applied = 0;
    ASSERT_EQ(set_int("FrameCombine.NrOfFrames", 25, &applied), 6);
    EXPECT_EQ(applied, 25);
    EXPECT_EQ(get_int("Window.HInterface"), 12800);
    EXPECT_EQ(set_int("FrameCombine.NrOfFrames", 26), -994); // Max is 12800 / 12800 * 25
    ASSERT_EQ(set_int("FrameCombine.NrOfFrames", 1), 6);
    ASSERT_EQ(set_int("FrameCombine.Timeout", 1234), 6);
    EXPECT_EQ(camera->peek32(0xD88), 123u);
    EXPECT_EQ(get_int("FrameCombine.Timeout"), 1230);
}

TEST_F(QuorvTest, RegionsSwitchedOnSpanTheirBandsAndOffRestoreTheWindow) {
    ASSERT_EQ(set_int("Window.Y", 20), 6);
    ASSERT_EQ(set_int("Window.H", 200), 6);
    camera->regions()[0] = {10, 20};
    camera->regions()[1] = {100, 50};
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    EXPECT_EQ(camera->peek32(0x250), 8u);
    EXPECT_EQ(camera->peek32(0x254), 144u);
    EXPECT_EQ(camera->peek16(0x20000048), 20);
    EXPECT_EQ(camera->peek16(0x2000004A), 200);
    EXPECT_EQ(get_int("MROI.Htot"), 70);
    EXPECT_EQ(camera->peek32(0x4D0), 10u); // the first band's row
    EXPECT_EQ(camera->peek32(0x568), 70u);
    EXPECT_TRUE(inactive("Window.H"));
    EXPECT_TRUE(inactive("MROI.Y"));
    // Window.H changes nothing while the bands give the height.
    EXPECT_EQ(camera->peek32(0x254), 144u);
    ASSERT_EQ(set_bool("MROI.Enable", 0), 6);
    EXPECT_EQ(camera->peek32(0x250), 20u);
    EXPECT_EQ(camera->peek32(0x254), 200u);
    EXPECT_FALSE(inactive("Window.H"));
    // The same state again does nothing.
    sent();
    EXPECT_EQ(set_bool("MROI.Enable", 0), 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(QuorvTest, RegionSwitchStopsARunningAcquisitionAndStartsItAgain) {
    camera->regions()[0] = {0, 64};
    camera->poke32(0x81C, 0x0A);
    camera->set_stop_delay_ms(5);
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    const Writes w = sent();
    EXPECT_EQ(values_at(w, 0x804), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(w.back(), (std::pair<uint32_t, uint32_t>{0x804, 1}));
}

TEST_F(QuorvTest, BandsAreClippedAgainstTheirNeighbours) {
    auto& r = camera->regions();
    r[0] = {0, 10};
    r[1] = {20, 10};
    r[2] = {40, 10};
    ASSERT_EQ(set_int("MROI.Index", 1), 6);
    int32_t applied = 0;
    ASSERT_EQ(set_int("MROI.Y", 3, &applied), 6);
    EXPECT_EQ(applied, 10); // not above the band before
    ASSERT_EQ(set_int("MROI.Y", 35, &applied), 6);
    EXPECT_EQ(applied, 30); // its height must end at the next band
    ASSERT_EQ(set_int("MROI.H", 21, &applied), 6);
    EXPECT_EQ(applied, 10);
    EXPECT_EQ(r[1].y, 30);
    EXPECT_EQ(get_int("MROI.Y"), 30);
    // A band after an unused entry gets no height; a new one starts after its predecessor.
    ASSERT_EQ(set_int("MROI.Index", 4), 6);
    ASSERT_EQ(set_int("MROI.H", 8, &applied), 6);
    EXPECT_EQ(applied, 0);
    ASSERT_EQ(set_int("MROI.Index", 3), 6);
    ASSERT_EQ(set_int("MROI.H", 8, &applied), 6);
    EXPECT_EQ(applied, 8);
    EXPECT_EQ(r[3].y, 50);
}

TEST_F(QuorvTest, AZeroHeightEndsTheTableAndClearsTheEntriesAfterIt) {
    auto& r = camera->regions();
    for (int i = 0; i < 6; ++i)
        r[static_cast<size_t>(i)] = {static_cast<uint16_t>(20 * i), 10};
    r[255] = {500, 4};
    ASSERT_EQ(set_int("MROI.Index", 3), 6);
    sent();
    ASSERT_EQ(set_int("MROI.H", 0), 6);
    EXPECT_EQ(r[3].h, 0);
    EXPECT_EQ(r[3].y, 0);
    EXPECT_EQ(r[4].h, 0);
    EXPECT_EQ(r[5].h, 0);
    EXPECT_EQ(r[255].h, 4); // the last entry is not cleared
    const Writes w = sent();
    EXPECT_EQ(values_at(w, 0x300).size(), 251u + 1u); // entries 4..254, then entry 3
    EXPECT_EQ(get_int("MROI.Htot"), 30);
}

} // namespace
