#pragma once
// The 3D map view's state without its window: factors, drawing choices, the dirty flags that
// defer the expensive work to the next paint (geometry, then normals, then the display list),
// and the camera (orientation, pan, distance) that the mouse and ResetView move.
//
// GUI thread only.
#include <cstdint>

#include "vz3dsuite/range_map_3d_geometry.h"

namespace orv3d {
class RangeMap;
}

namespace vz3dsuite {

// One mouse event as the view sees it.
struct MouseInput {
    bool moving = false; // a motion event
    bool left = false, middle = false, right = false, aux1 = false, aux2 = false;
    bool shift = false, control = false;
    int wheelRotation = 0;
    float x = 0, y = 0;
};

class View3DState {
public:
    // Setters only mark what the next paint must redo.
    void MapChanged(bool resetView);
    void SetFactors(float u, float v, float g);
    void SetRenderMode(int32_t mode);
    void SetLighting(int32_t lighting);
    void SetColored(int32_t colored);

    // A 30 degree tilt about x, no pan, the bounding sphere filling a client area of w x h.
    void ResetView(int w, int h);
    // Pans, zooms or turns by one mouse event; false when the event is not the view's (skip).
    bool OnMouse(const MouseInput& input, int w, int h);

    // The paint's deferred work: geometry (when a map is given), then normals. Throws what the
    // geometry build throws; the flags then stay as they were.
    void Prepare(const orv3d::RangeMap* map, int w, int h);
    // Whether the display list must be compiled before drawing; ListCompiled clears it.
    bool NeedsList() const { return listDirty && !geometry.vertices.empty(); }
    void ListCompiled() { listDirty = false; }

    const MapGeometry& Geometry() const { return geometry; }
    float FactorU() const { return factorU; }
    float FactorV() const { return factorV; }
    float FactorG() const { return factorG; }
    int32_t Colored() const { return colored; }
    int32_t RenderMode() const { return renderMode; }
    int32_t Lighting() const { return lighting; }
    bool GeometryDirty() const { return geometryDirty; }
    bool NormalsDirty() const { return normalsDirty; }
    bool ListDirty() const { return listDirty; }
    const Quaternion& Orientation() const { return orientation; }
    float PanX() const { return panX; }
    float PanY() const { return panY; }
    float Distance() const { return distance; }

private:
    void Rotate(float x, float y, int w, int h);

    MapGeometry geometry;
    float factorU = 1, factorV = 1, factorG = 1;
    bool geometryDirty = false, resetOnRebuild = false, listDirty = false, normalsDirty = false;
    float lastX = 0, lastY = 0;
    float panX = 0, panY = 0, distance = 0;
    Quaternion orientation;
    int32_t rotations = 0; // calls of AddQuaternions, for its rescaling
    int32_t colored = 1, renderMode = 0, lighting = 0;
};

} // namespace vz3dsuite
