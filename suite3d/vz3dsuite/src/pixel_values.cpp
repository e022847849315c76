// The pixel value labels: one routine for the five sample types, picked by the data type of the
// label frame's plane 0.
#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

#include <wx/dc.h>
#include <wx/string.h>

#include "plane_access.h"
#include "platform/numbers.h"
#include "vz3dsuite/frame_view_paint.h"

namespace vz3dsuite {

namespace {

// The text whose extent decides whether labels fit: the widest value of the type.
template <class T>
constexpr const char* kProbe = "XXXXX";
template <>
constexpr const char* kProbe<uint8_t> = "255";
template <>
constexpr const char* kProbe<float> = "-5,623e-05";

// One value as its label shows it: "%i", or "%3g" for floats with a decimal point whatever the
// process locale says.
template <class T>
wxString LabelText(T value) {
    if constexpr (std::is_floating_point_v<T>) {
        std::string text = platform::format_general(static_cast<double>(value));
        if (text.size() < 3)
            text.insert(0, 3 - text.size(), ' ');
        return wxString::FromAscii(text.c_str());
    } else {
        return wxString::Format("%i", static_cast<int>(value));
    }
}

template <class T>
void Draw(const orv3d::Frame& display, const orv3d::Frame& label, int32_t n, wxDC& dc, int32_t vx,
          int32_t vy, int32_t width, int32_t height) {
    const int32_t planes = label.get_dimension();
    const int32_t lines = planes > 2 ? 3 : planes;
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent(kProbe<T>, &tw, &th);
    if (n <= tw + 3 || n <= lines * th + 3)
        return;

    const ColourSource colour(display);
    PlaneAccess line_planes[3] = {PlaneAccess(label, 0), PlaneAccess(label, planes > 2 ? 1 : 0),
                                  PlaneAccess(label, planes > 2 ? 2 : 0)};
    // Cells outside either frame are skipped: the label frame has no value there and the
    // display frame no colour.
    const int64_t columns = std::min(label.get_width(), display.get_width());
    const int64_t rows = std::min(label.get_height(), display.get_height());
    const int64_t c0 = vx / n;
    const int64_t r0 = vy / n;
    for (int64_t r = r0; r < r0 + height / n + 2; ++r) {
        if (r < 0 || r >= rows)
            continue;
        for (int64_t c = c0; c < c0 + width / n + 2; ++c) {
            if (c < 0 || c >= columns)
                continue;
            const int brightness =
                (colour.red.byte(c, r) + colour.green.byte(c, r) + colour.blue.byte(c, r)) / 3;
            dc.SetTextForeground(brightness > 85 ? *wxBLACK : *wxWHITE);
            for (int32_t k = 0; k < lines; ++k) {
                const wxString text = LabelText(line_planes[k].sample<T>(c, r));
                const int64_t x = c * n + n / 2 - tw / 2;
                const int64_t y = r * n + n / 2 - (int64_t{lines} * th) / 2 + k * th;
                dc.DrawText(text, static_cast<wxCoord>(x), static_cast<wxCoord>(y));
            }
        }
    }
}

} // namespace

void DrawPixelValues(const orv3d::Frame& display, const orv3d::Frame& label, int32_t n, wxDC& dc,
                     int32_t vx, int32_t vy, int32_t width, int32_t height) {
    switch (label.get_data_type(0)) {
    case ORV3D_DATATYPE_UINT8:
        return Draw<uint8_t>(display, label, n, dc, vx, vy, width, height);
    case ORV3D_DATATYPE_SIGNED | 8:
        return Draw<int8_t>(display, label, n, dc, vx, vy, width, height);
    case ORV3D_DATATYPE_UINT16:
        return Draw<uint16_t>(display, label, n, dc, vx, vy, width, height);
    case ORV3D_DATATYPE_INT16:
        return Draw<int16_t>(display, label, n, dc, vx, vy, width, height);
    case ORV3D_DATATYPE_FLOAT32:
        return Draw<float>(display, label, n, dc, vx, vy, width, height);
    default:
        return;
    }
}

} // namespace vz3dsuite
