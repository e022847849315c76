// The Tesk-G6-H3 binning, crosshair columns, frame-combine limit, gains and image-burst memory on
// the simulated camera (1280 x 1024; the memory gets ready 20 ms after it is switched on).
#include "g6h3_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace g6h3_testing;

// The tests set properties by name and compare the returned status, the applied value and the raw
// camera registers. Where a state cannot be reached through a property, they poke the register and
// reopen the device, because the plug-in caches what it has read. Expected numbers follow from the
// 1280 x 1024 image and the 0x10000000 bytes of burst memory: 204 whole images fit, and image n
// starts at (n - 1) x 1310720, so image 10 is at 11796480. The request for 3277 is large enough
// that 3277 x 1310720 no longer fits in 32 bits, yet it must be limited like 300.
TEST_F(G6H3Test, FirstImageStaysWithinTheMemory) {
    const struct {
        int32_t first, applied;
        uint32_t address;
    } cases[] = {{300, 204, 266076160u}, {3277, 204, 266076160u}, {1, 1, 0}, {10, 10, 11796480u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        int32_t applied = 0;
        ASSERT_EQ(set_int("ImageBurst.FirstImageNr", c.first, &applied), 6);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(get_int("ImageBurst.FirstImageNr"), c.applied);
        EXPECT_EQ(reg(0x3E4, 4), c.address);
    }
}

TEST_F(G6H3Test, CombinedImageStaysWithin65535Lines) {
    // The limit is 65535 divided by the binned height, rounded down: 65535 / 1024 gives 63, and
    // 65535 / 512 gives 127.
    const struct { int32_t binning, applied; } cases[] = {{0, 63}, {1, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binning);
        ASSERT_EQ(set_int("Binning.Y", c.binning), 6);
        int32_t applied = 0;
        ASSERT_EQ(set_int("FrameCombine.NrOfFrames", 4000, &applied), 6);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(reg(0x2A1, 2), static_cast<uint32_t>(c.applied));
    }
    // No binned row left: no limit, and no division by 0 on the exposure's way.
    ASSERT_EQ(set_int("Window.H", 4), 6);
    // Binning.Y is an exponent, so 3 bins 8 rows into one and the 4 rows of the window leave none.
    ASSERT_EQ(set_int("Binning.Y", 3), 6);
    int32_t applied = 0;
    ASSERT_EQ(set_int("FrameCombine.NrOfFrames", 4000, &applied), 6);
    EXPECT_EQ(applied, 4000);
    ASSERT_EQ(set_float("ExposureTime", 2.0f), 6);
    EXPECT_EQ(reg(0x3EE, 3), 0u);
}

TEST_F(G6H3Test, AnalogGainAsThreeSensorCodes) {
    // Items 2 and 4 differ only in the third code and items 1 and 2 only in the first, so reading
    // the item back needs all three registers.
    const struct {
        int32_t item;
        uint32_t a, b, c;
    } cases[] = {
        {0, 15, 127, 3}, {1, 127, 127, 3}, {2, 4095, 127, 3}, {3, 2047, 15, 3}, {4, 4095, 127, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_EQ(set_mode("AnalogGain", c.item), 0);
        EXPECT_EQ(reg(0x1A2, 2), c.a);
        EXPECT_EQ(reg(0x1A4, 2), c.b);
        EXPECT_EQ(reg(0x1A6, 2), c.c);
        EXPECT_EQ(get_int("AnalogGain"), c.item);
    }
    // A combination outside the table; bits above the codes are ignored.
    poke(0x1A2, 0x1000 | 2047, 2);
    // 0x1A6 still holds 0 from item 4. No item has 2047, 127 and 0, so the gain reads as 5, one
    // past the last item.
    poke(0x1A4, 127, 2);
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(get_int("AnalogGain"), 5);
}

TEST_F(G6H3Test, CrosshairColumnsStayInFullResolution) {
    for (const char* path : {"Crosshairs.X", "Crosshairs2.X"}) {
        SCOPED_TRACE(path);
        // The first pass leaves the binning at 2, so it is cleared before the second crosshair is
        // set.
        ASSERT_EQ(set_int("Binning.X", 0), 6);
        ASSERT_EQ(set_int(path, 640), 0);
        ASSERT_EQ(set_int("Binning.X", 2), 6);
        // Character 10 is the first after "Crosshairs", so it tells the two paths apart. The
        // register holds the binned column, 640 / 4 = 160, while the property keeps reporting 640.
        EXPECT_EQ(reg(path[10] == '2' ? 0x2B9 : 0x2B5, 2), 160u);
        EXPECT_EQ(get_int(path), 640);
    }
    EXPECT_EQ(get_int("Window.WInterface"), 320);
    EXPECT_EQ(reg(0x303, 2), 320u);
    // Up to the sensor's last column.
    ASSERT_EQ(set_int("Binning.X", 0), 6);
    EXPECT_EQ(set_int("Crosshairs.X", 1279), 0);
    EXPECT_EQ(set_int("Crosshairs.X", 1280), -994);
}

TEST_F(G6H3Test, BinningFlagAndItsExtraSettings) {
    ASSERT_EQ(set_int("Binning.Bitshift", 0), 7); // inactive without binning
    ASSERT_EQ(set_int("Binning.Y", 1), 6);
    EXPECT_EQ(reg(0x240, 1), 1u);
    EXPECT_EQ(get_int("Window.HInterface"), 512);
    ASSERT_EQ(set_int("Binning.Bitshift", 2), 0);
    ASSERT_EQ(set_int("Binning.X", 0), 6);
    EXPECT_EQ(reg(0x240, 1), 1u); // Binning.Y still bins
    EXPECT_EQ(reg(0x243, 1), 2u);
    // The last binning axis going off clears the flag and the two extra registers; until then the
    // bit shift of 2 was kept.
    ASSERT_EQ(set_int("Binning.Y", 0), 6);
    EXPECT_EQ(reg(0x240, 1), 0u);
    EXPECT_EQ(reg(0x243, 1), 0u);
    EXPECT_EQ(reg(0x244, 1), 0u);
    EXPECT_TRUE(inactive("Binning.Bitshift"));
    EXPECT_TRUE(inactive("Binning.SaturationMode"));
}

TEST_F(G6H3Test, ImageBurstOnWaitsForTheMemoryAndRunsAtSixteenTaps) {
    ASSERT_EQ(set_int("Window.W", 320), 6);
    ASSERT_EQ(set_mode("SensorTaps", 3), 0);
    ASSERT_EQ(set_bool("ImageBurst.Enable", 1), 6);
    EXPECT_EQ(get_int("ImageBurst.Enable"), 1);
    EXPECT_EQ(reg(0x3E2, 1) & 1, 1u);
    // Switching the burst on overrides the tap setting of 3 with code 0; switching it off has to
    // bring the 3 back.
    EXPECT_EQ(get_int("SensorTaps"), 0);
    EXPECT_EQ(reg(0x106, 2), 2u);
    EXPECT_EQ(reg(0x3D3, 2), 2u);
    EXPECT_EQ(reg(0x71, 2), 82u); // 2 + 320 / 16 is less
    // Off: two taps and the window's own timing again.
    ASSERT_EQ(set_bool("ImageBurst.Enable", 0), 6);
    EXPECT_EQ(get_int("SensorTaps"), 3);
    EXPECT_EQ(reg(0x106, 2), 142u); // 320 / 2 - 320 / 16 + 2
    // Two taps need 320 / 2 + 2 = 162, which is above the 82 that applied during the burst.
    EXPECT_EQ(reg(0x71, 2), 162u);
}

TEST_F(G6H3Test, MemoryThatNeverGetsReadyTimesOut) {
    // The ready state never follows the switch, so only a bounded wait can end this call, with
    // -1019.
    camera->set_follow_delay(0x3E2, simulators::ecam_models::kNever);
    EXPECT_EQ(set_bool("ImageBurst.Enable", 1), -1019);
}

TEST_F(G6H3Test, ReadingTheMemoryAtTheInterfaceSize) {
    ASSERT_EQ(set_int("Window.W", 640), 6);
    ASSERT_EQ(set_int("Window.H", 400), 6);
    ASSERT_EQ(set_int("FrameCombine.NrOfFrames", 10), 6);
    ASSERT_GE(set_bool("FrameCombine.Enable", 1), 0);
    poke(0x882, 2000, 2); // beyond what the memory holds at this size
    ASSERT_NO_FATAL_FAILURE(reopen());
    ASSERT_EQ(command("ImageBurst.StartReadMemory"), 6);
    EXPECT_EQ(reg(0x3EA, 2), 640u);
    // Ten combined frames would make 4000 lines; the height for reading must stay at a single
    // frame's 400.
    EXPECT_EQ(reg(0x3EC, 2), 400u); // one frame of the combined image
    // The poked 2000 is cut to the whole images of 640 x 400 bytes that fit: 268435456 / 256000,
    // rounded down to 1048.
    EXPECT_EQ(reg(0x882, 2), 0x10000000u / (640u * 400u));
    EXPECT_EQ(reg(0x3E8, 1), 1u);
    EXPECT_EQ(command("ImageBurst.StatusUpdate"), 6);
}

TEST_F(G6H3Test, DataResolutionAndBadPixelAvailability) {
    // Bits 7 and 2 are set beforehand to show that choosing a resolution replaces only the low
    // bits: 0x84 becomes 0x86.
    poke(0x230, 0x84, 1);
    ASSERT_NO_FATAL_FAILURE(reopen());
    ASSERT_EQ(set_mode("DataResolution", 2), 6);
    EXPECT_EQ(reg(0x230, 1), 0x86u);
    EXPECT_EQ(get_int("DataResolution"), 2);
    EXPECT_EQ(get_int("BadPixelCorrection.IsAvailable"), 0);
    // Availability follows this register and is read as 1 only after the device is reopened with
    // the bit set.
    poke(0x0A, 0x20, 1);
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(get_int("BadPixelCorrection.IsAvailable"), 1);
}

} // namespace
