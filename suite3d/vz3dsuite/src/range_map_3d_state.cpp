// The 3D view's state changes, each marking what must be redone, the mouse's turning, panning and
// zoom, and the preparation before a paint.
#include "vz3dsuite/range_map_3d_state.h"

#include <algorithm>

namespace vz3dsuite {

namespace {

bool IsFaceMode(int32_t mode) {
    return mode == 1 || mode == 2;
}

// A client area of no height would divide by zero.
float Extent(int size) {
    return static_cast<float>(std::max(size, 1));
}

} // namespace

void View3DState::MapChanged(bool resetView) {
    geometryDirty = true;
    resetOnRebuild = resetView;
}

void View3DState::SetFactors(float u, float v, float g) {
    factorU = u;
    factorV = v;
    factorG = g;
    geometryDirty = true;
}

void View3DState::SetRenderMode(int32_t mode) {
    // Wire frame and solid share one list: only the polygon mode differs.
    if (!(IsFaceMode(mode) && IsFaceMode(renderMode)))
        listDirty = true;
    renderMode = mode;
}

void View3DState::SetLighting(int32_t value) {
    if (renderMode == 0 && (lighting == 0) != (value == 0))
        listDirty = true;
    lighting = value;
    normalsDirty = true;
}

void View3DState::SetColored(int32_t value) {
    colored = value;
    listDirty = true;
}

void View3DState::ResetView(int w, int h) {
    orientation = AxisToQuaternion({1, 0, 0}, -0.5235988f);
    panX = panY = 0;
    distance = FitDistance(geometry.radius, w, h);
    resetOnRebuild = false;
}

void View3DState::Rotate(float x, float y, int w, int h) {
    const float fw = Extent(w), fh = Extent(h);
    const Quaternion q = TrackballRotation((2 * lastX - fw) / fw, (fh - 2 * lastY) / fh,
                                           (2 * x - fw) / fw, (fh - 2 * y) / fh);
    orientation = AddQuaternions(q, orientation, rotations);
}

bool View3DState::OnMouse(const MouseInput& in, int w, int h) {
    const float fh = Extent(h);
    bool handled = true;
    if (in.moving && in.left) {
        if (in.shift) {
            Rotate(in.x, in.y, w, h);
        } else if (in.control) {
            distance -= (in.y - lastY) * distance / fh;
        } else {
            panX -= (in.x - lastX) * distance / fh;
            panY += (in.y - lastY) * distance / fh;
        }
    } else if (in.moving && in.right) {
        Rotate(in.x, in.y, w, h);
    } else if (in.moving && (in.middle || in.aux1 || in.aux2)) {
        // Nothing moves; the view is only drawn again.
    } else if (in.wheelRotation != 0) {
        distance -= static_cast<float>(in.wheelRotation) * distance * 0.5f / fh;
    } else {
        handled = false;
    }
    lastX = in.x;
    lastY = in.y;
    return handled;
}

void View3DState::Prepare(const orv3d::RangeMap* map, int w, int h) {
    if (geometryDirty && map != nullptr) {
        BuildMapGeometry(*map, factorU, factorV, factorG, geometry);
        if (resetOnRebuild)
            ResetView(w, h);
        normalsDirty = true;
        geometryDirty = false;
    }
    if (normalsDirty) {
        ComputeNormals(geometry, lighting);
        listDirty = true;
        normalsDirty = false;
    }
}

} // namespace vz3dsuite
