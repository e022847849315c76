// Clipping a drawn ROI to the frame and the peak windows, the window written on leaving the setup,
// and the message when the camera changed it.
#include "vz3dsuite/roi_setup.h"

#include <algorithm>
#include <cstdio>

namespace vz3dsuite {

namespace {

constexpr int32_t kNarrowestWindow = 12;
constexpr int32_t kLowestWindow = 4;
// Rows left free below the peak-0 window before the peak-1 window may start.
constexpr int32_t kRowsBetweenPeaks = 2;

} // namespace

// `taken` stays unset only when the drawing is refused and `current` is handed back as peak 0.
RoiDrawing ClipDrawnRoi(const CameraGeometry& drawn, const CameraGeometry& current,
                        const CameraGeometry& peak1, const CameraGeometry& limits, int32_t peaks,
                        int32_t frameWidth, int32_t frameHeight) {
    RoiDrawing out;
    out.peak1 = peak1;
    CameraGeometry l = drawn;
    if (current.roiPeak1 != 0) {
        // The peak-1 window is drawn: it keeps its own rows.
        out.peak1.x = l.x;
        out.peak1.width = l.width;
        out.peak1.y = l.peak1Start;
        out.peak1.height = l.peak1Height;
        out.peak0 = l;
        out.showPeak1 = true;
        out.taken = true;
        return out;
    }
    // A start in the last column or row is refused because the clipping below would leave it a
    // size of zero or less.
    if ((peaks != 1 && peaks != 2) || l.x >= frameWidth - 1 || l.y >= frameHeight - 1) {
        out.peak0 = current;
        return out;
    }
    // Ends one column short of the frame: x 600 and width 100 in a frame of 640 give width 39.
    if (l.x + l.width >= frameWidth)
        l.width = frameWidth - l.x - 1;
    if (peaks == 1) {
        if (l.y + l.height >= frameHeight)
            l.height = frameHeight - l.y - 1;
        out.peak0 = l;
        out.taken = true;
        return out;
    }
    int32_t h = std::min(l.height, limits.height);
    const int32_t o = l.peak1Height;
    if (l.y + h + kRowsBetweenPeaks + o < frameHeight) {
        out.peak1.height = o;
    } else {
        // Peak 1 gets the rows that remain. With frame height 100, y 10, h 40 and a peak-1 height
        // of 60, t is 48 and h drops to 39, so a peak-1 window pushed to row 51 ends at 99.
        const int32_t t = frameHeight - h - l.y - kRowsBetweenPeaks;
        if (t >= 0) {
            out.peak1.height = t;
            h -= 1;
        } else {
            // No row is left for peak 1, so peak 0 is cut to end two rows above the frame's
            // bottom.
            out.peak1.height = 0;
            h = frameHeight - l.y - kRowsBetweenPeaks;
        }
    }
    l.height = h;
    out.peak1.width = l.width;
    out.peak1.x = l.x;
    if (l.y + h + kRowsBetweenPeaks > l.peak1Start)
        out.peak1.y = l.y + h + kRowsBetweenPeaks;
    out.peak0 = l;
    out.showPeak1 = true;
    out.taken = true;
    return out;
}

// Width decides first: 12 or more is written unchanged, whatever the height. Width 5 with height 3
// writes the full limits, while width 5 with height 4 only widens to 12. `wanted` keeps the drawn
// rectangle in both cases.
RoiToWrite RoiOnLeaving(const CameraGeometry& geometry,
                        const std::function<CameraGeometry()>& readLimits) {
    RoiToWrite out{geometry, geometry};
    if (geometry.width >= kNarrowestWindow)
        return out;
    if (geometry.height < kLowestWindow) {
        const CameraGeometry limits = readLimits();
        out.written.x = 0;
        out.written.y = 0;
        out.written.width = limits.width;
        out.written.height = limits.height;
        out.wanted.roiSetup = false;
        out.wanted.showRoi = false;
    } else {
        out.written.width = kNarrowestWindow;
    }
    return out;
}

// An empty result means the four compared values match; peak-1 values and flags are not looked at.
std::string RoiUpdatedMessage(const CameraGeometry& accepted, const CameraGeometry& wanted) {
    if (accepted.x == wanted.x && accepted.y == wanted.y && accepted.width == wanted.width &&
        accepted.height == wanted.height)
        return std::string();
    // Eight 32-bit numbers of 11 characters bring the text to 210 characters, so it fits.
    char text[256];
    std::snprintf(text, sizeof text,
                  "The camera updated the ROI to allowed values:\n"
                  "ROI X = %i (wanted %i)\nROI Y = %i (wanted %i)\n"
                  "ROI W = %i (wanted %i)\nROI H = %i (wanted %i)\n",
                  accepted.x, wanted.x, accepted.y, wanted.y, accepted.width, wanted.width,
                  accepted.height, wanted.height);
    return text;
}

} // namespace vz3dsuite
