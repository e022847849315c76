// Painting the visible part of a frame as one bitmap, magnified or reduced, with the grid, pixel
// value labels and profile curves.
#include "vz3dsuite/frame_view_paint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include "plane_access.h"
#include "vz3dsuite/frame_view_math.h"

namespace vz3dsuite {

namespace {

namespace fv = frameview;

// The displayed image of the visible area as one bitmap drawn at the view start. Output pixel
// (i, j) shows image pixel ((vx + i) / n, (vy + j) / n) magnified, ((vx + i) n, (vy + j) n)
// reduced; a pixel whose image pixel lies outside the frame (a view scrolled past its end)
// stays black.
void DrawImage(wxDC& dc, const orv3d::Frame& frame, int32_t zoom, int32_t vx, int32_t vy,
               int32_t width, int32_t height) {
    const int32_t fw = frame.get_width();
    const int32_t fh = frame.get_height();
    const fv::Size64 out = fv::OutputSize(zoom, fw, fh, vx, vy, width, height);
    const int ow = fv::ToInt(out.width);
    const int oh = fv::ToInt(out.height);
    const ColourSource src(frame);
    const bool magnified = zoom >= 1;
    const int64_t n = magnified ? zoom : -int64_t{zoom};
    const auto image_x = [&](int64_t i) { return magnified ? (vx + i) / n : (vx + i) * n; };
    const auto image_y = [&](int64_t j) { return magnified ? (vy + j) / n : (vy + j) * n; };

    wxImage image(ow, oh, true);
    unsigned char* rgb = image.GetData();
    std::vector<int64_t> columns(static_cast<size_t>(ow));
    for (int i = 0; i < ow; ++i)
        columns[static_cast<size_t>(i)] = image_x(i);
    for (int j = 0; j < oh; ++j) {
        const int64_t y = image_y(j);
        unsigned char* row = rgb + static_cast<size_t>(j) * static_cast<size_t>(ow) * 3;
        if (y < 0 || y >= fh)
            continue;
        for (int i = 0; i < ow; ++i) {
            const int64_t x = columns[static_cast<size_t>(i)];
            if (x < 0 || x >= fw)
                continue;
            unsigned char* p = row + static_cast<size_t>(i) * 3;
            if (magnified && fv::IsGridPixel(zoom, vx + int64_t{i}, vy + int64_t{j})) {
                p[0] = p[1] = p[2] = fv::GridGrey(src.red.byte(x, y));
                continue;
            }
            p[0] = src.red.byte(x, y);
            p[1] = src.green.byte(x, y);
            p[2] = src.blue.byte(x, y);
        }
    }
    dc.DrawBitmap(wxBitmap(image), vx, vy, false);
}

// Values that are no row position: 0 marks a column without a value; a value that is not
// finite cannot be drawn.
bool Drawable(float value) {
    return value != 0.0f && std::isfinite(value);
}

void DrawProfile(wxDC& dc, const std::vector<float>& values, const wxPen& pen, int32_t zoom,
                 int32_t vx, int32_t vy, int32_t width, int32_t height) {
    dc.SetPen(pen);
    const int64_t top = vy;
    const int64_t bottom = int64_t{vy} + height;
    const auto visible = [&](double y) { return y >= static_cast<double>(top) && y < bottom; };
    if (zoom < 1) {
        const int64_t n = -int64_t{zoom};
        for (int64_t i = vx; i < int64_t{vx} + width; ++i) {
            const int64_t c = i * n;
            if (c < 0)
                continue;
            if (c >= static_cast<int64_t>(values.size()))
                break;
            const float v = values[static_cast<size_t>(c)];
            if (!Drawable(v))
                continue;
            const double y = std::trunc(static_cast<double>(v / static_cast<float>(n)));
            if (visible(y))
                dc.DrawPoint(static_cast<int>(i), static_cast<int>(y));
        }
        return;
    }
    const int64_t n = zoom;
    const int64_t half = n >= 2 ? n / 2 : 0;
    const int64_t right = int64_t{vx} + width;
    for (size_t c = 0; c < values.size(); ++c) {
        const float v = values[c];
        const int64_t left = static_cast<int64_t>(c) * n;
        if (!Drawable(v) || left + n < vx || left > right)
            continue;
        const double y =
            std::trunc(static_cast<double>(static_cast<float>(n) * v + static_cast<float>(half)));
        const int x1 = fv::ToInt(std::max<int64_t>(left, vx));
        const int x2 = fv::ToInt(std::min<int64_t>(left + n, right));
        if (visible(y))
            dc.DrawLine(x1, static_cast<int>(y), x2, static_cast<int>(y));
        if (half > 0 && visible(y + 1))
            dc.DrawLine(x1, static_cast<int>(y) + 1, x2, static_cast<int>(y) + 1);
    }
}

} // namespace

wxPen ProfilePen(const wxColour& colour) {
    wxPen pen(colour, 1, wxPENSTYLE_SOLID);
    pen.SetCap(wxCAP_BUTT);
    return pen;
}

void PaintFrameView(wxDC& dc, const FrameViewContent& content, int32_t vx, int32_t vy,
                    int32_t width, int32_t height) {
    // Lines and points on whole pixels, as an image view needs them; the toolkit's DCs draw
    // through a graphics context that would smooth them across neighbouring pixels.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (content.has_frame && content.frame != nullptr) {
        const orv3d::Frame& frame = *content.frame;
        DrawImage(dc, frame, content.zoom, vx, vy, width, height);
        if (content.zoom >= 1) {
            const fv::Size64 out = fv::OutputSize(content.zoom, frame.get_width(),
                                                  frame.get_height(), vx, vy, width, height);
            const orv3d::Frame& label =
                content.value_frame != nullptr ? *content.value_frame : frame;
            DrawPixelValues(frame, label, content.zoom, dc, vx, vy, fv::ToInt(out.width),
                            fv::ToInt(out.height));
        }
    }
    if (content.profiles != nullptr && content.pens != nullptr)
        for (size_t i = 0; i < content.profiles->size() && i < content.pens->size(); ++i)
            DrawProfile(dc, (*content.profiles)[i], (*content.pens)[i], content.zoom, vx, vy, width,
                        height);
}

} // namespace vz3dsuite
