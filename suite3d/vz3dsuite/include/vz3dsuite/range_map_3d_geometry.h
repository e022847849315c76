#pragma once
// What the 3D map view draws, without OpenGL: the vertices of a range map in strip order with
// their colours and normals, the runs that turn consecutive vertices into triangles, the
// primitives of the display list, and the trackball and quaternion arithmetic of turning it.
//
// Any thread; nothing here touches a window or a GL context.
#include <array>
#include <cstdint>
#include <vector>

namespace orv3d {
class RangeMap;
}

namespace vz3dsuite {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3&) const = default;
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
};

// The colour (red, green, blue in 0..1) of a hue level; only its low 8 bits count. 255 is red,
// 0 is (0, 0.233, 1).
Vec3 HueColor(int32_t level);

struct MapGeometry {
    // One entry per vertex, in strip order: for each column pair (i, i + 1), each filled row k,
    // the points i and i + 1 of row k that hold data, at (k * U, j * V, value * G).
    std::vector<Vec3> vertices, colors, normals;
    // Position of each vertex in its run: from 2 on, a vertex closes a triangle with its two
    // predecessors.
    std::vector<int32_t> runPositions;
    Vec3 centre;
    float radius = 0;
};

// Rebuilds vertices, colours, runs, centre and radius (capacity is kept). A value of 0, and one
// that is not finite, has no vertex; a map of profile length 1 has none at all. A vertex
// continues the run of its predecessor when its row and point differ from the predecessor's by
// at most one each. Throws std::out_of_range "profile's index not valid" for a short row.
void BuildMapGeometry(const orv3d::RangeMap& map, float u, float v, float g, MapGeometry& out);

// The face normal of the triangle closed by `a` (predecessor `b`, the one before `c`):
// lighting 0 gives none (0, 0, 0); 2 the normalised cross(b - c, a - c); 1 the same except that
// the strip's alternating triangles are turned to face one side.
Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c, int32_t lighting);
// One normal per vertex: a closing vertex gets its triangle's, the first two of a run the
// normal of the run's first triangle (a run shorter than three keeps (0, 0, 0)).
void ComputeNormals(MapGeometry& geometry, int32_t lighting);

// The display list's content in drawing order. Render mode 0 draws every vertex as a point (one
// block); 1 and 2 draw the first two vertices of each run as points and, for each later vertex
// n, the polygon (n - 2, n - 1, n) with n's normal.
struct MapPrimitive {
    uint32_t vertex;
    bool polygon;
    bool operator==(const MapPrimitive&) const = default;
};
void CollectPrimitives(const MapGeometry& geometry, int32_t renderMode,
                       std::vector<MapPrimitive>& out);

// Trackball and orientation.
Quaternion AxisToQuaternion(Vec3 axis, float angle);
// q1 applied after q2. Every 98th call rescales the result by its sum of squares, so rounding
// cannot let the orientation drift; `count` is the caller's counter of calls.
Quaternion AddQuaternions(const Quaternion& q1, const Quaternion& q2, int32_t& count);
float ProjectToSphere(float r, float x, float y);
// The rotation that turns the trackball point p1 into p2 (both in -1..1).
Quaternion TrackballRotation(float p1x, float p1y, float p2x, float p2y);
// Column-major as glMultMatrixf takes it.
std::array<float, 16> QuaternionToMatrix(const Quaternion& q);

// The camera distance (negative) at which the bounding sphere of `radius` fills a client area
// of w x h with a 45 degree field of view; sizes below 1 count as 1.
float FitDistance(float radius, int w, int h);

} // namespace vz3dsuite
