#pragma once
// The GL side of the 3D map view that needs no window: the display list of a map's primitives.
//
// GUI thread, with a GL context current.
#include <cstdint>
#include <vector>

#include "vz3dsuite/range_map_3d_geometry.h"

namespace vz3dsuite {

// Compiles `primitives` of `geometry` into a new display list (`previous`, when not 0, is
// deleted first) and returns its name. Render mode 0 is one block of points; otherwise points
// and polygons in order, each polygon with its closing vertex's normal. Colours per vertex
// only when `coloured`.
unsigned CompileMapList(const MapGeometry& geometry, const std::vector<MapPrimitive>& primitives,
                        int32_t renderMode, bool coloured, unsigned previous);

} // namespace vz3dsuite
