#pragma once
// What the zoomable frame view paints, drawn into any toolkit DC: the frame magnified or reduced
// on black with the grid of large magnifications, the pixel value labels, and the profile
// curves. The DC is expected in the view's scrolled coordinates (a paint DC after PrepareDC, or
// a memory DC whose device origin is minus the view start).
//
// GUI thread only (the toolkit's drawing objects are not thread-safe).
#include <cstdint>
#include <vector>

#include <wx/pen.h>

#include "orv3d/client/frame.h"

class wxDC;

namespace vz3dsuite {

// The state of a view that the paint reads.
struct FrameViewContent {
    bool has_frame = false;
    const orv3d::Frame* frame = nullptr;       // the display frame (read as unsigned bytes)
    const orv3d::Frame* value_frame = nullptr; // labels print its values instead; may be null
    int32_t zoom = 1;
    const std::vector<std::vector<float>>* profiles = nullptr; // one row position per column
    const std::vector<wxPen>* pens = nullptr;                  // one per profile
};

// The pen of a profile: solid, one pixel, ending where the line ends (a line from x1 to x2
// covers the x2 - x1 pixels from x1 on).
wxPen ProfilePen(const wxColour& colour);

// A whole paint but the subclass overlay: background, image, labels, profiles. (vx, vy) is the
// view start in scrolled pixels, (width, height) the DC's size.
void PaintFrameView(wxDC& dc, const FrameViewContent& content, int32_t vx, int32_t vy,
                    int32_t width, int32_t height);

// The pixel values of `label` printed into the cells of a magnification n, for the cells of the
// output area at (vx, vy) of (width, height) plus one column and row around it: nothing when the
// label frame's plane 0 is not of type 8, 264, 16, 272 or 800, or when the text does not fit a
// cell. The text is black on cells whose colour (from `display`) is brighter than 85, else
// white.
void DrawPixelValues(const orv3d::Frame& display, const orv3d::Frame& label, int32_t n, wxDC& dc,
                     int32_t vx, int32_t vy, int32_t width, int32_t height);

} // namespace vz3dsuite
