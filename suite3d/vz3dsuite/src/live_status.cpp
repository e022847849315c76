// Status texts (zoom, frame rate, errors, lost frames, sharpness), the window title, the pixel
// read-out, and the default-extension rule.
#include "vz3dsuite/live_status.h"

#include <cstdio>
#include <filesystem>

#include "platform/numbers.h"

namespace vz3dsuite {

namespace {

// Builds the live view's status strings and translates mouse and crosshair positions between the
// sensor and the grabbed frame. LivePixelReadout and RoiPixelReadout decide what can be shown at a
// position and which sample to fetch; the caller passes that sample's value to PixelText for the
// wording. The crosshair functions go the other way, from sensor coordinates to offsets within a
// peak's window. Nothing here keeps state between calls.
template <class... Args>
std::string Format(const char* format, Args... args) {
    // snprintf cuts longer text at 639 characters and still terminates it, so a long error message
    // cannot overrun the buffer.
    char text[640];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Offset of `s` into a window that starts at `start` and is `size` long; hidden beyond it.
int32_t Relative(int32_t s, int32_t start, int32_t size) {
    const int32_t d = s - start;
    // An offset equal to size still counts as inside, and negative offsets pass through. With
    // start 100 and size 50, 150 gives 50, 151 is hidden and 90 gives -10.
    return size < d ? kHiddenCrosshair : d;
}

} // namespace

std::string ZoomRatio(int zoom) {
    // Negative zooms are reductions: 4 reads "4/1" and -2 reads "1/2".
    return zoom >= 1 ? Format("%d/1", zoom) : Format("1/%d", -zoom);
}

std::string ZoomStatus(int zoom) {
    return "Zoom " + ZoomRatio(zoom) + " ";
}

std::string FrameRateStatus(int peakCount, int zoom0, int zoom1, float framesPerSecond) {
    const std::string rate = "Grabbing at " +
                             platform::format_fixed(static_cast<double>(framesPerSecond), 2) +
                             " FPS...";
    if (peakCount == 2)
        return "Zoom_Peak0 " + ZoomRatio(zoom0) + "    Zoom_Peak1 " + ZoomRatio(zoom1) + "    " +
               rate;
    return "Zoom " + ZoomRatio(zoom0) + "    " + rate;
}

std::string ErrorStatus(const std::string& lastError, int32_t errorCount) {
    return Format("LastError: %s    ErrorCount: %d", lastError.c_str(), errorCount);
}

std::string LostFramesStatus(int32_t lost) {
    // A negative count stands for a number that is not available, while 0 is a real result.
    return lost < 0 ? std::string("Lost Frames: N/A") : Format("Lost Frames: %d", lost);
}

std::string SharpnessLaplaceText(int32_t value) {
    return Format("Peak0 Laplace: %d", value);
}
std::string SharpnessVertDifText(int32_t value) {
    return Format("Peak0 VertDif: %d", value);
}
std::string SharpnessStdDevText(int32_t value) {
    return Format("Peak0 StdDev: %d", value);
}

std::string WindowTitle(const std::string& appName, const std::string& cameraName, bool grabbing) {
    std::string title = appName;
    if (!cameraName.empty())
        title += " - " + cameraName;
    if (grabbing)
        title += " - Grabbing";
    return title;
}

std::string PixelText(const PixelReadout& readout, int value) {
    switch (readout.kind) {
    case PixelReadout::kEmpty:
        return std::string();
    case PixelReadout::kValue:
        return Format("X: %d Y: %d Value: %d", readout.x, readout.y, value);
    default:
        return "X: N/A Y: N/A Value: N/A";
    }
}

PixelReadout LivePixelReadout(int mode, int peakCount, const CameraGeometry& g, int32_t x0,
                              int32_t y0, int32_t x1, int32_t y1, int32_t frameW, int32_t frameH) {
    PixelReadout r;
    // The shown pair is in sensor coordinates for the user; the sample pair indexes the grabbed
    // frame.
    const auto value = [&](int32_t shownX, int32_t shownY, int32_t sx, int32_t sy) {
        r.kind = PixelReadout::kValue;
        r.x = shownX;
        r.y = shownY;
        r.sampleX = sx;
        r.sampleY = sy;
    };
    if (mode == 0) {
        // The limits are inclusive, so a position exactly on the right or bottom edge is not
        // blanked, yet it gets a value only if the frame really has that pixel.
        if (x0 < 0 || y0 < 0 || x0 > g.width || y0 > g.sensorHeight)
            r.kind = PixelReadout::kEmpty;
        else if (x0 < frameW && y0 < frameH)
            value(x0 + g.x, y0 + g.sensorOffset, x0, y0);
        return r;
    }
    if (x0 >= 0 && y0 >= 0 && x0 <= g.width && y0 <= g.height) {
        if (x0 < frameW && y0 < frameH)
            value(x0 + g.x, y0 + g.y, x0, y0);
        // A position inside the first peak ends here even without a sample, so the second peak's
        // coordinates count only when the first pair is outside.
        return r;
    }
    // The second peak's rows follow the first's in the frame. With height 64, peak1Start 300 and
    // y1 10, the row shown is 310 and the sample comes from row 74.
    if (peakCount == 2 && x1 >= 0 && y1 >= 0 && x1 <= g.width && y1 <= g.peak1Height &&
        x1 < frameW && y1 + g.height < frameH)
        value(x1 + g.x, y1 + g.peak1Start, x1, y1 + g.height);
    return r;
}

PixelReadout RoiPixelReadout(const CameraGeometry& limits, int32_t x, int32_t y, int32_t frameW,
                             int32_t frameH) {
    PixelReadout r;
    if (x < 0 || y < 0 || x > limits.width || y > limits.height)
        return r;
    if (x < frameW && y < frameH) {
        r.kind = PixelReadout::kValue;
        r.x = r.sampleX = x;
        r.y = r.sampleY = y;
    }
    return r;
}

CrosshairLines Peak0Crosshairs(bool roiSetup, int mode, const CameraGeometry& g, int32_t s1,
                               int32_t s2, int32_t sv) {
    // During ROI setup the positions are returned unchanged, as sensor coordinates.
    if (roiSetup)
        return {s1, s2, sv};
    const int32_t v = Relative(sv, g.x, g.width);
    if (mode == 0)
        return {Relative(s1, g.sensorOffset, g.sensorHeight),
                Relative(s2, g.sensorOffset, g.sensorHeight), v};
    return {Relative(s1, g.y, g.height), Relative(s2, g.y, g.height), v};
}

CrosshairLines Peak1Crosshairs(bool roiSetup, int mode, const CameraGeometry& g, int32_t s1,
                               int32_t s2, int32_t sv) {
    if (roiSetup || mode == 0)
        return {s1, s2, sv};
    return {Relative(s1, g.peak1Start, g.peak1Height), Relative(s2, g.peak1Start, g.peak1Height),
            Relative(sv, g.x, g.width)};
}

bool SelectsOwnGigEDriver(const std::string& grabberParameter) {
    return grabberParameter.find("|driver=VZ") != std::string::npos;
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
    // Only the last path component is looked at: "a.b/scan" with "csv" becomes "a.b/scan.csv",
    // while "scan.v2" stays as it is. The extension is passed without its dot.
    if (std::filesystem::path(path).has_extension())
        return path;
    return path + "." + extension;
}

} // namespace vz3dsuite
