// The status texts, the pixel read-out and the crosshair rules of the live views.
#include "vz3dsuite/live_status.h"

#include <gtest/gtest.h>

namespace vz3dsuite {
namespace {

// A positive zoom n magnifies and reads n/1; a negative one reduces, so -2 reads 1/2.
TEST(LiveStatus, ZoomAndFrameRateTexts) {
    EXPECT_EQ(ZoomRatio(2), "2/1");
    EXPECT_EQ(ZoomRatio(-2), "1/2");
    EXPECT_EQ(ZoomStatus(1), "Zoom 1/1 ");
    EXPECT_EQ(ZoomStatus(-4), "Zoom 1/4 ");
    struct Row {
        int peaks, z0, z1;
        const char* text;
    };
    // With one peak the text has a single zoom without a peak number; with two, each peak's zoom
    // is labelled and keeps its own sign rule. The rate has two decimals.
    const Row rows[] = {
        {1, 2, 1, "Zoom 2/1    Grabbing at 12.50 FPS..."},
        {1, -2, 1, "Zoom 1/2    Grabbing at 12.50 FPS..."},
        {2, 2, 4, "Zoom_Peak0 2/1    Zoom_Peak1 4/1    Grabbing at 12.50 FPS..."},
        {2, 2, -2, "Zoom_Peak0 2/1    Zoom_Peak1 1/2    Grabbing at 12.50 FPS..."},
        {2, -3, 1, "Zoom_Peak0 1/3    Zoom_Peak1 1/1    Grabbing at 12.50 FPS..."},
        {2, -2, -8, "Zoom_Peak0 1/2    Zoom_Peak1 1/8    Grabbing at 12.50 FPS..."},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FrameRateStatus(r.peaks, r.z0, r.z1, 12.5f), r.text);
}

TEST(LiveStatus, ErrorLostFramesSharpnessAndTitle) {
    EXPECT_EQ(ErrorStatus("N/A", 0), "LastError: N/A    ErrorCount: 0");
    // -1 means that no count is known, which must stay distinct from a true count of 0.
    EXPECT_EQ(LostFramesStatus(-1), "Lost Frames: N/A");
    EXPECT_EQ(LostFramesStatus(0), "Lost Frames: 0");
    EXPECT_EQ(LostFramesStatus(17), "Lost Frames: 17");
    EXPECT_EQ(SharpnessLaplaceText(-3), "Peak0 Laplace: -3");
    EXPECT_EQ(SharpnessVertDifText(2147483647), "Peak0 VertDif: 2147483647");
    EXPECT_EQ(SharpnessStdDevText(12), "Peak0 StdDev: 12");
    EXPECT_EQ(WindowTitle("VZ3DSuite 2.50", "Cam 7", true), "VZ3DSuite 2.50 - Cam 7 - Grabbing");
    EXPECT_EQ(WindowTitle("VZ3DSuite 2.50", "Cam 7", false), "VZ3DSuite 2.50 - Cam 7");
    // An empty camera name takes its separator with it, so no double dash appears.
    EXPECT_EQ(WindowTitle("VZ3DSuite 2.50", "", true), "VZ3DSuite 2.50 - Grabbing");
    EXPECT_TRUE(SelectsOwnGigEDriver("ip=1.2.3.4|driver=VZ"));
    EXPECT_FALSE(SelectsOwnGigEDriver("ip=1.2.3.4"));
    EXPECT_EQ(WithDefaultExtension("/tmp/cam", "pvcfg"), "/tmp/cam.pvcfg");
    EXPECT_EQ(WithDefaultExtension("/tmp/cam.txt", "pvcfg"), "/tmp/cam.txt");
    // Only a dot in the last path component counts as an extension; the one in the folder a.b does
    // not stop the default from being added.
    EXPECT_EQ(WithDefaultExtension("/tmp/a.b/cam", "pvcfg"), "/tmp/a.b/cam.pvcfg");
}

// Grab geometry: window at column 100, peak-0 rows from 50 (height 40), peak 1 from 300 (20
// rows), sensor offset 10 and height 200; the live frame 64 x 60 (40 peak-0 rows + 20).
TEST(LiveStatus, PixelReadoutAgainstTheGrabGeometry) {
    CameraGeometry g;
    g.x = 100;
    g.width = 64;
    g.y = 50;
    g.height = 40;
    g.peak1Start = 300;
    g.peak1Height = 20;
    g.sensorOffset = 10;
    g.sensorHeight = 200;
    // sx and sy are the sample's place in the live frame. They are compared only for a readout of
    // kind kValue, so the zeros in the other rows are not checked.
    struct Row {
        int mode, peaks, x0, y0, x1, y1;
        const char* text;
        int sx, sy;
    };
    // X adds the window's column: 100 + 3 = 103. Y adds the sensor offset in mode 0 (10 + 4 = 14)
    // and the peak's first row otherwise (50 + 4 = 54). Peak 1 lies below peak 0's 40 rows in the
    // frame, so its row 6 is sensor row 306 but sample row 46, and its row 20 would be sample row
    // 60, one past the end. A position outside the geometry in mode 0 gives an empty text, not
    // N/A.
    const Row rows[] = {
        {0, 1, 3, 4, 0, 0, "X: 103 Y: 14 Value: 9", 3, 4},
        {0, 1, -1, 4, 0, 0, "", 0, 0},
        {0, 1, 3, 201, 0, 0, "", 0, 0},
        {0, 1, 3, 150, 0, 0, "X: N/A Y: N/A Value: N/A", 0, 0}, // in the geometry, not the frame
        {1, 1, 3, 4, 0, 0, "X: 103 Y: 54 Value: 9", 3, 4},
        {1, 1, 64, 40, 0, 0, "X: N/A Y: N/A Value: N/A", 0, 0},
        {1, 1, 3, 41, 0, 0, "X: N/A Y: N/A Value: N/A", 0, 0},
        {2, 2, -1, -1, 5, 6, "X: 105 Y: 306 Value: 9", 5, 46},
        {2, 2, -1, -1, 5, 20, "X: N/A Y: N/A Value: N/A", 0, 0}, // below the frame's rows
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.mode) + " " + std::to_string(r.x0) + "," +
                     std::to_string(r.y0));
        const PixelReadout p = LivePixelReadout(r.mode, r.peaks, g, r.x0, r.y0, r.x1, r.y1, 64, 60);
        EXPECT_EQ(PixelText(p, 9), r.text);
        if (p.kind == PixelReadout::kValue) {
            EXPECT_EQ(p.sampleX, r.sx);
            EXPECT_EQ(p.sampleY, r.sy);
        }
    }
    CameraGeometry limits;
    limits.width = 2047;
    limits.height = 1000;
    EXPECT_EQ(PixelText(RoiPixelReadout(limits, 3, 4, 64, 60), 7), "X: 3 Y: 4 Value: 7");
    EXPECT_EQ(PixelText(RoiPixelReadout(limits, 3, 1001, 64, 60), 7), "X: N/A Y: N/A Value: N/A");
    // Column 100 is within the 2047 of the geometry but past the 64 columns of the frame, so there
    // is no sample to show.
    EXPECT_EQ(PixelText(RoiPixelReadout(limits, 100, 4, 64, 60), 7), "X: N/A Y: N/A Value: N/A");
}

TEST(LiveStatus, CrosshairsRelativeToTheGrabWindowOrHidden) {
    CameraGeometry g;
    g.x = 100;
    g.width = 50;
    g.y = 300;
    g.height = 40;
    g.peak1Start = 500;
    g.peak1Height = 10;
    g.sensorOffset = 200;
    g.sensorHeight = 120;
    struct Row {
        bool roi;
        int mode;
        int32_t s1, s2, sv;
        CrosshairLines peak0, peak1;
    };
    // With roi set the positions pass unchanged. Otherwise the window's start is subtracted, and a
    // line past its end becomes -100: for peak 0, 310 - 300 = 10 stays, while 400 - 300 = 100
    // exceeds the height of 40. A line before the start keeps its negative difference, as 310 -
    // 500 = -190. The end itself still counts as inside: v = 150 gives 50 at width 50, and 151 is
    // hidden. In mode 0 peak 0 is measured from the sensor offset, 310 - 200 = 110, and peak 1 is
    // left as it is.
    const Row rows[] = {
        {true, 1, 310, 400, 120, {310, 400, 120}, {310, 400, 120}},
        {false, 1, 310, 400, 120, {10, -100, 20}, {-190, -100, 20}},
        {false, 1, 310, 505, 151, {10, -100, -100}, {-190, 5, -100}},
        {false, 0, 310, 330, 150, {110, -100, 50}, {310, 330, 150}},
    };
    for (const Row& r : rows) {
        const CrosshairLines a = Peak0Crosshairs(r.roi, r.mode, g, r.s1, r.s2, r.sv);
        const CrosshairLines b = Peak1Crosshairs(r.roi, r.mode, g, r.s1, r.s2, r.sv);
        EXPECT_EQ(a.h1, r.peak0.h1);
        EXPECT_EQ(a.h2, r.peak0.h2);
        EXPECT_EQ(a.v, r.peak0.v);
        EXPECT_EQ(b.h1, r.peak1.h1);
        EXPECT_EQ(b.h2, r.peak1.h2);
        EXPECT_EQ(b.v, r.peak1.v);
    }
    // A 12-bit threshold is brought to the 8-bit display range and rounded down: 4095 / 16 gives
    // 255, and 15 / 16 gives 0.
    EXPECT_EQ(DisplayThreshold(4095), 255);
    EXPECT_EQ(DisplayThreshold(15), 0);
}

} // namespace
} // namespace vz3dsuite
