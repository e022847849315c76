// The region-of-interest setup's arithmetic: drawn rectangles clipped to the frame, the peak-1
// window below the peak-0 window, the window that leaving writes and the adjustment message.
#include <gtest/gtest.h>

#include "vz3dsuite/roi_setup.h"

namespace {

using vz3dsuite::CameraGeometry;

CameraGeometry Rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    CameraGeometry g;
    g.x = x;
    g.y = y;
    g.width = w;
    g.height = h;
    g.roiSetup = true;
    g.showRoi = true;
    return g;
}

TEST(RoiSetup, DrawnRectanglesAreClippedToTheFrame) {
    constexpr int32_t kW = 640, kH = 480;
    CameraGeometry limits = Rect(0, 0, 640, 400);
    CameraGeometry peak1 = Rect(0, 300, 640, 20); // as the setup began
    const struct {
        const char* name;
        int32_t peaks;
        CameraGeometry drawn;
        bool taken;
        int32_t y0, h0; // peak-0 window rows afterwards
        int32_t w0;     // its width
        int32_t y1, h1; // peak-1 window rows (two peaks)
    } cases[] = {
        {"inside", 1, Rect(10, 20, 100, 50), true, 20, 50, 100, 0, 0},
        {"beyond right and bottom", 1, Rect(600, 450, 100, 100), true, 450, 29, 39, 0, 0},
        {"starts in the last column", 1, Rect(639, 10, 5, 5), false, 0, 0, 0, 0, 0},
        {"starts in the last row", 1, Rect(10, 479, 5, 5), false, 0, 0, 0, 0, 0},
        // Two peaks: the peak-1 window follows two rows below, at least at its start.
        {"two peaks with room", 2, Rect(0, 100, 640, 50), true, 100, 50, 639, 300, 20},
        {"two peaks pushed down", 2, Rect(0, 290, 640, 50), true, 290, 50, 639, 342, 20},
        // Reaching the bottom: peak 1 takes the rows left, peak 0 loses one row.
        {"two peaks at the bottom", 2, Rect(0, 440, 640, 30), true, 440, 29, 639, 471, 8},
        {"two peaks no room", 2, Rect(0, 460, 640, 40), true, 460, 18, 639, 480, 0},
        {"three peaks", 3, Rect(0, 0, 10, 10), false, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraGeometry drawn = c.drawn;
        drawn.peak1Height = 20;
        drawn.peak1Start = 300;
        CameraGeometry current = Rect(1, 2, 3, 4);
        const auto r = vz3dsuite::ClipDrawnRoi(drawn, current, peak1, limits, c.peaks, kW, kH);
        ASSERT_EQ(r.taken, c.taken);
        if (!c.taken) {
            EXPECT_EQ(r.peak0, current);
            continue;
        }
        EXPECT_EQ(r.peak0.y, c.y0);
        EXPECT_EQ(r.peak0.height, c.h0);
        EXPECT_EQ(r.peak0.width, c.w0);
        EXPECT_EQ(r.showPeak1, c.peaks == 2);
        if (c.peaks == 2) {
            EXPECT_EQ(r.peak1.y, c.y1);
            EXPECT_EQ(r.peak1.height, c.h1);
            EXPECT_EQ(r.peak1.x, r.peak0.x);
            EXPECT_EQ(r.peak1.width, r.peak0.width);
        }
    }
    // Entered for the peak-1 window: the drawn record's own peak-1 rows, nothing clipped.
    CameraGeometry current;
    current.roiPeak1 = 1;
    CameraGeometry drawn = Rect(5, 700, 50, 60);
    drawn.peak1Start = 123;
    drawn.peak1Height = 45;
    const auto r = vz3dsuite::ClipDrawnRoi(drawn, current, peak1, limits, 2, kW, kH);
    EXPECT_TRUE(r.taken);
    EXPECT_EQ(r.peak0, drawn);
    EXPECT_EQ(r.peak1.y, 123);
    EXPECT_EQ(r.peak1.height, 45);
    EXPECT_EQ(r.peak1.x, 5);
}

TEST(RoiSetup, LeavingWritesAtLeastTwelveColumnsOrTheWholeLimits) {
    int limitReads = 0;
    const auto limits = [&] {
        ++limitReads;
        return Rect(0, 0, 1280, 1024);
    };
    const struct {
        CameraGeometry drawn;
        CameraGeometry written;
        bool outline; // the wanted record keeps its outline
        int reads;
    } cases[] = {
        {Rect(30, 40, 200, 100), Rect(30, 40, 200, 100), true, 0},
        {Rect(30, 40, 10, 50), Rect(30, 40, 12, 50), true, 0},
        {Rect(30, 40, 5, 2), Rect(0, 0, 1280, 1024), false, 1},
        {Rect(30, 40, 12, 2), Rect(30, 40, 12, 2), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drawn.width * 1000 + c.drawn.height);
        limitReads = 0;
        const auto w = vz3dsuite::RoiOnLeaving(c.drawn, limits);
        EXPECT_EQ(w.written.x, c.written.x);
        EXPECT_EQ(w.written.y, c.written.y);
        EXPECT_EQ(w.written.width, c.written.width);
        EXPECT_EQ(w.written.height, c.written.height);
        EXPECT_EQ(w.wanted.width, c.drawn.width);
        EXPECT_EQ(w.wanted.showRoi, c.outline);
        EXPECT_EQ(w.wanted.roiSetup, c.outline);
        EXPECT_EQ(limitReads, c.reads);
    }
}

TEST(RoiSetup, TheMessageTellsWhatTheCameraTook) {
    EXPECT_EQ(vz3dsuite::RoiUpdatedMessage(Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)), "");
    EXPECT_EQ(vz3dsuite::RoiUpdatedMessage(Rect(30, 40, 12, 50), Rect(30, 40, 10, 50)),
              "The camera updated the ROI to allowed values:\n"
              "ROI X = 30 (wanted 30)\nROI Y = 40 (wanted 40)\n"
              "ROI W = 12 (wanted 10)\nROI H = 50 (wanted 50)\n");
}

} // namespace
