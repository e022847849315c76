#pragma once
// Synthetic frames of the 3D laser-triangulation cameras F2 to F7. A frame carries an optional
// 2D laser-line image and the on-camera peak detector's output (position, width, quality and
// line-scan value per profile point) packed into peak lines exactly as the layout table says:
// rows below the image, or columns to the right of it on F2. Alongside come the camera
// properties that describe such a frame and the peak-finder configuration they give.
#include <cstdint>
#include <string>
#include <vector>

#include "vzxpeakfinder/config.h"
#include "vzxpeakfinder/peak_layout.h"

namespace simulators::frames3d {

// A camera model and its settings.
struct Setting {
    int32_t model = orv3d::vzxpeakfinder::layout::kF3;
    int32_t mode = 1;         // 0 2D image only, 1 2D image and peak data, 2 peak data only
    int32_t resolution = 0;   // 0 = 8, 1 = 10, 2 = 12 significant bits
    int32_t data_format = 0;  // "PeakDetector.DataFormat3D"
    int32_t peaks = 1;        // F4/F5: peaks per profile point, 1 or 2
    int32_t points = 64;      // profile points (frame columns; frame rows on F2)
    int32_t image_lines = 8;  // 2D image rows (columns on F2) in modes 0 and 1
    int32_t datatype = 8;     // the plane's data type: 8 (bytes) or 16 (16-bit samples)
    int32_t status_line = 0;  // "EnStatusLine"
    int32_t max_width = 1024; // "Window.W.Max"
    // 16-bit planes: set the bits of every peak sample outside its data byte, as a camera
    // with a noisy sensor read-out would; decoders must ignore them.
    bool stray_bits = false;
    // The 2D laser line lies at the row the peak finder decodes for the first peak
    // (ExpectedPosition), as on a real camera; otherwise the position word spans the image.
    bool line_at_peak_row = false;
};

// The values of one peak as the camera codes them (before any scaling).
struct Peak {
    uint16_t position = 0;  // sub-pixel position word
    uint16_t quality = 0;   // a byte, a nibble or (F2) a 16-bit word
    uint8_t width = 0;      // six bits, a nibble or (F2) a byte in quarter pixels
    uint16_t line_scan = 0; // the intensity sample
};

struct Point {
    Peak peak[2]; // the second is used by F4/F5 with two peaks only
};

// One frame of one plane.
struct Frame {
    std::vector<uint8_t> data;
    int32_t width = 0;
    int32_t height = 0;
    int32_t datatype = 8;
    int64_t column_step = 1; // bytes between neighbouring columns
    int64_t row_step = 0;    // bytes between neighbouring rows
};

// A camera property as the camera-access library reports it.
struct Property {
    std::string name;
    int32_t type =
        2; // PropertyType of the device-access interface: 2 Int, 4 Bool, 5 Mode, 7 String
    int32_t value = 0;
    std::string text; // String properties
};

// The layout row of the setting.
const orv3d::vzxpeakfinder::layout::Layout& LayoutOf(const Setting& setting);

// Peak lines a frame of the setting carries (0 in mode 0).
int32_t PeakLineCount(const Setting& setting);

// Peak values that fit the setting's layout, drawn from `seed`.
std::vector<Point> MakePoints(const Setting& setting, uint32_t seed);

// A frame of the setting; `points` holds setting.points entries.
Frame MakeFrame(const Setting& setting, const std::vector<Point>& points);

// The properties of a camera that sends such frames ("CameraName", "PeakDetector.Mode", ...).
std::vector<Property> CameraProperties(const Setting& setting);

// The configuration the peak finder reads from those properties.
VzxPeakFinderConfig ConfigOf(const Setting& setting);

// What the peak finder returns for a peak of the setting: position, quality, width and line
// scan after scaling. A value the layout lacks gives 0 (the finder leaves the caller's buffer as
// it was); the line scan of a layout that shares its line with another value is the sample that
// value put there.
float ExpectedPosition(const Setting& setting, const Peak& peak);
float ExpectedQuality(const Setting& setting, const Peak& peak);
float ExpectedWidth(const Setting& setting, const Peak& peak);
uint16_t ExpectedLineScan(const Setting& setting, const Peak& peak);

} // namespace simulators::frames3d
