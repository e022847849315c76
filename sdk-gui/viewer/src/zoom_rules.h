// Zoom steps of the image view: powers of two from 1/4 (level -2) to 1024 (level 10).
#pragma once

#include <QString>

namespace vzviewer {

inline constexpr int kMinZoomLevel = -2;
inline constexpr int kMaxZoomLevel = 10;

// Whether a wheel turn with this delta zooms in: towards the user (negative) zooms in when
// `wheelDownZoomsIn`, away from the user otherwise; a delta of 0 zooms out.
bool wheelZoomsIn(int delta, bool wheelDownZoomsIn);

// The level after one step; unchanged at the ends.
int stepZoomLevel(int level, bool zoomIn);

// Pixel values are written into their cells at levels 5 to 9 only.
bool showsPixelValues(int level);

// "8/1" for level 3, "1/4" for level -2, "1/1" for level 0.
QString zoomLabel(int level);

} // namespace vzviewer
