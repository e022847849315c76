#pragma once
// The texts and rules of the grab's status line, title and pixel read-out, and of the live
// views' crosshairs, as plain functions: the main frame formats with them, tests check them
// without a window.
//
// Any thread (pure functions).
#include <cstdint>
#include <string>

#include "vz3dsuite/camera_geometry.h"

namespace vz3dsuite {

// A zoom code: "2/1" for 2, "1/2" for -2.
std::string ZoomRatio(int zoom);
// Status field 0 without a grab: "Zoom 2/1 ".
std::string ZoomStatus(int zoom);
// Status field 0 while grabbing; the peak-1 zoom appears with two peaks only.
std::string FrameRateStatus(int peakCount, int zoom0, int zoom1, float framesPerSecond);
std::string ErrorStatus(const std::string& lastError, int32_t errorCount);
// "Lost Frames: N/A" for a negative count.
std::string LostFramesStatus(int32_t lost);
// "Peak0 Laplace: %d", "Peak0 VertDif: %d", "Peak0 StdDev: %d".
std::string SharpnessLaplaceText(int32_t value);
std::string SharpnessVertDifText(int32_t value);
std::string SharpnessStdDevText(int32_t value);
// The application's name, " - <camera name>" with a camera that is not an image-file camera,
// then " - Grabbing" while grabbing.
std::string WindowTitle(const std::string& appName, const std::string& cameraName, bool grabbing);

// What status field 1 shows for an image position.
struct PixelReadout {
    enum Kind { kEmpty, kNotAvailable, kValue } kind = kNotAvailable;
    int32_t x = 0, y = 0;             // shown coordinates
    int32_t sampleX = 0, sampleY = 0; // where the value is read in the live frame
};
std::string PixelText(const PixelReadout& readout, int value);

// The read-out of the live view's pixel (x0, y0) (and (x1, y1) of the peak-1 view) against the
// grab geometry; `mode` is the mode choice's selection; the live frame is frameW x frameH.
PixelReadout LivePixelReadout(int mode, int peakCount, const CameraGeometry& grab, int32_t x0,
                              int32_t y0, int32_t x1, int32_t y1, int32_t frameW, int32_t frameH);
// The read-out during the ROI setup: image coordinates within the ROI limits.
PixelReadout RoiPixelReadout(const CameraGeometry& limits, int32_t x, int32_t y, int32_t frameW,
                             int32_t frameH);

// Crosshair rows and column of a live view; -100 hides a line beyond the grab window.
struct CrosshairLines {
    int32_t h1 = 0, h2 = 0, v = 0;
};
inline constexpr int32_t kHiddenCrosshair = -100;
// `s1`, `s2`, `sv` are the toolbar values (sensor coordinates).
CrosshairLines Peak0Crosshairs(bool roiSetup, int mode, const CameraGeometry& grab, int32_t s1,
                               int32_t s2, int32_t sv);
CrosshairLines Peak1Crosshairs(bool roiSetup, int mode, const CameraGeometry& grab, int32_t s1,
                               int32_t s2, int32_t sv);

// The peak-detector threshold shown on a display byte: the camera's 12-bit value / 16.
inline int32_t DisplayThreshold(int32_t threshold) {
    return threshold >> 4;
}

// A grabber configuration that selects the maker's own GigE camera library.
bool SelectsOwnGigEDriver(const std::string& grabberParameter);
// A chosen file name without an extension gets `extension`.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

} // namespace vz3dsuite
