// The 3D map's vertices, colours and normals, the triangle runs, and the trackball's quaternions
// and fitted viewing distance.
#include "vz3dsuite/range_map_3d_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "orv3d/client/range_map.h"
#include "vz3dsuite/range_map_colors.h"

namespace vz3dsuite {

namespace {

// Computes what the 3D view draws and how it is turned, without calling OpenGL. BuildMapGeometry
// turns a map's values into coloured vertices and numbers each within an unbroken run.
// ComputeNormals and CollectPrimitives must follow it, since they use those numbers to tell which
// vertices close a triangle with the two before them. The quaternion functions turn a drag into a
// rotation, combine it with the current one and give the drawing matrix, and FitDistance turns the
// radius into a viewing distance.
Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Normalised(const Vec3& a) {
    const float length = std::sqrt(Dot(a, a));
    if (length == 0.0f)
        return {};
    return {a.x / length, a.y / length, a.z / length};
}

bool HasData(float value) {
    return value != 0.0f && std::isfinite(value);
}

} // namespace

// Runs from red at level 255 to blue at level 0, using only the low eight bits. Level 0 gives h =
// 226 / 60 = 3.77, so sextant 3 with f = 0.77 and the colour (0, 0.23, 1); higher sextants do not
// occur.
Vec3 HueColor(int32_t level) {
    const float h = static_cast<float>(255 - (level & 0xff)) * 226.0f / 255.0f / 60.0f;
    const int s = static_cast<int>(std::floor(h)) % 6;
    const float f = h - std::floor(h);
    switch (s) {
    case 0:
        return {1, f, 0};
    case 1:
        return {1 - f, 1, 0};
    case 2:
        return {0, 1, f};
    case 3:
        return {0, 1 - f, 1};
    case 4:
        return {f, 0, 1};
    default:
        return {1, 0, 1 - f};
    }
}

// Walks the map in bands of two neighbouring columns, taking both points of each row in turn, so
// that successive vertices zigzag along the band and form triangles. Inner columns belong to two
// bands and appear twice. Fewer than two columns give no vertices.
void BuildMapGeometry(const orv3d::RangeMap& map, float u, float v, float g, MapGeometry& out) {
    out.vertices.clear();
    out.colors.clear();
    out.normals.clear();
    out.runPositions.clear();
    const ValueRange range = GetRangeMapValueRange(map);
    const int32_t length = map.get_profiles_length();
    const int32_t rows = map.count_profiles();
    // Grid cells of the vertices, for the run rule: scaled coordinates would let rounding
    // decide whether two neighbours are one step apart.
    int32_t lastRow = 0, lastPoint = 0;
    int32_t run = -1;
    // Each row is taken once, not once per column pair.
    std::vector<orv3d::Profile> profiles;
    profiles.reserve(static_cast<size_t>(std::max(rows, 0)));
    for (int32_t k = 0; k < rows && length > 1; ++k)
        profiles.push_back(map.get_profile(k));
    for (int32_t i = 0; i + 1 < length; ++i) {
        for (int32_t k = 0; k < rows; ++k) {
            const orv3d::Profile& row = profiles[static_cast<size_t>(k)];
            if (row.length() <= i + 1)
                throw std::out_of_range("profile's index not valid");
            for (int32_t j = i; j <= i + 1; ++j) {
                const float d = row.values()[j];
                if (!HasData(d))
                    continue;
                int32_t level = 0;
                if (range.hi != range.lo)
                    level = static_cast<int32_t>((d - range.lo) * 255.0f / (range.hi - range.lo));
                out.colors.push_back(HueColor(level));
                out.vertices.push_back(
                    {static_cast<float>(k) * u, static_cast<float>(j) * v, d * g});
                // In a full map the points (0,0), (0,1), (1,0) of row and column get runs 0, 1, 2,
                // so the third closes the first triangle. Going from row 4 of one band to row 0 of
                // the next is a jump of 4 and starts again at 0.
                const bool continues =
                    run >= 0 && std::abs(k - lastRow) <= 1 && std::abs(j - lastPoint) <= 1;
                run = continues ? run + 1 : 0;
                out.runPositions.push_back(run);
                lastRow = k;
                lastPoint = j;
            }
        }
    }

    Vec3 low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
             std::numeric_limits<float>::max()};
    Vec3 high{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
              std::numeric_limits<float>::lowest()};
    double sx = 0, sy = 0, sz = 0;
    for (const Vec3& p : out.vertices) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        sx += p.x;
        sy += p.y;
        sz += p.z;
    }
    // Leaves before the division by n, and before the still inverted bounds could reach the
    // radius.
    if (out.vertices.empty()) {
        out.centre = {};
        out.radius = 0;
        return;
    }
    const double n = static_cast<double>(out.vertices.size());
    out.centre = {static_cast<float>(sx / n), static_cast<float>(sy / n),
                  static_cast<float>(sz / n)};
    const Vec3 diagonal = Sub(high, low);
    out.radius = std::sqrt(Dot(diagonal, diagonal)) / 2.0f;
}

Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c, int32_t lighting) {
    if (lighting == 0)
        return {};
    // Triangles along a band alternate in winding. With c (0,0,0), b (0,1,0) and a (1,0,0) the
    // plain product points to -z; this swapped one points to +z, like the next triangle's, as
    // one-sided lighting needs. Mode 2 keeps the normal that matches the drawing order, which
    // two-sided lighting reverses for back faces.
    if (lighting == 1 && b.y > a.y)
        return Normalised(Cross(Sub(c, b), Sub(a, b)));
    return Normalised(Cross(Sub(b, c), Sub(a, c)));
}

void ComputeNormals(MapGeometry& geometry, int32_t lighting) {
    const auto& p = geometry.vertices;
    const auto& runs = geometry.runPositions;
    geometry.normals.assign(p.size(), Vec3{});
    for (size_t n = 0; n < p.size(); ++n) {
        if (runs[n] < 2)
            continue;
        const Vec3 normal = FaceNormal(p[n], p[n - 1], p[n - 2], lighting);
        geometry.normals[n] = normal;
        if (runs[n] == 2)
            geometry.normals[n - 1] = geometry.normals[n - 2] = normal;
    }
}

void CollectPrimitives(const MapGeometry& geometry, int32_t renderMode,
                       std::vector<MapPrimitive>& out) {
    out.clear();
    const auto count = static_cast<uint32_t>(geometry.vertices.size());
    for (uint32_t n = 0; n < count; ++n)
        out.push_back({n, renderMode != 0 && geometry.runPositions[n] >= 2});
}

Quaternion AxisToQuaternion(Vec3 axis, float angle) {
    const Vec3 a = Normalised(axis);
    const float s = std::sin(angle / 2.0f);
    return {a.x * s, a.y * s, a.z * s, std::cos(angle / 2.0f)};
}

// A quaternion product, so the order counts: with the new turn as q1 and the current orientation
// as q2, the drawn map turns about the viewer's axes.
Quaternion AddQuaternions(const Quaternion& q1, const Quaternion& q2, int32_t& count) {
    const Vec3 v1{q1.x, q1.y, q1.z}, v2{q2.x, q2.y, q2.z};
    const Vec3 c = Cross(v2, v1);
    Quaternion r{q2.w * v1.x + q1.w * v2.x + c.x, q2.w * v1.y + q1.w * v2.y + c.y,
                 q2.w * v1.z + q1.w * v2.z + c.z, q1.w * q2.w - Dot(v1, v2)};
    if (++count > 97) {
        count = 0;
        const float squares = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
        if (squares > 0.0f)
            r = {r.x / squares, r.y / squares, r.z / squares, r.w / squares};
    }
    return r;
}

float ProjectToSphere(float r, float x, float y) {
    const float d = std::sqrt(x * x + y * y);
    // Near the centre the point lies on the sphere, further out on a hyperbola. They meet without
    // a step: for r = 0.8 both give 0.566 at d = 0.566.
    if (d < r * 0.70710678118654752440f)
        return std::sqrt(r * r - d * d);
    const float t = r / 1.41421356237309504880f;
    return t * t / d;
}

Quaternion TrackballRotation(float p1x, float p1y, float p2x, float p2y) {
    constexpr float kRadius = 0.8f;
    if (p1x == p2x && p1y == p2y)
        return {0, 0, 0, 1};
    const Vec3 a{p1x, p1y, ProjectToSphere(kRadius, p1x, p1y)};
    const Vec3 b{p2x, p2y, ProjectToSphere(kRadius, p2x, p2y)};
    const Vec3 axis = Cross(b, a);
    const Vec3 d = Sub(a, b);
    // Half the chord over the radius is the sine of half the angle: a chord of 0.8 gives 0.5,
    // hence 60 degrees. The clamp keeps long drags within the domain of asin.
    const float t = std::clamp(std::sqrt(Dot(d, d)) / (2.0f * kRadius), -1.0f, 1.0f);
    return AxisToQuaternion(axis, 2.0f * std::asin(t));
}

// Laid out row by row, whereas glMultMatrixf reads columns, so OpenGL applies the opposite
// rotation; the axis in TrackballRotation is reversed to match.
std::array<float, 16> QuaternionToMatrix(const Quaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return {1 - 2 * (y * y + z * z),
            2 * (x * y - z * w),
            2 * (z * x + y * w),
            0,
            2 * (x * y + z * w),
            1 - 2 * (z * z + x * x),
            2 * (y * z - x * w),
            0,
            2 * (z * x - y * w),
            2 * (y * z + x * w),
            1 - 2 * (y * y + x * x),
            0,
            0,
            0,
            0,
            1};
}

// The angle is half the 45 degree field of SetupProjection. For radius 10 in a window twice as
// high as wide, the height needs 26.1 and the width 49.3, so the result is -49.3, negative because
// the viewer looks along -z.
float FitDistance(float radius, int w, int h) {
    const float a = 0.39269909f;
    const float width = static_cast<float>(std::max(w, 1));
    const float height = static_cast<float>(std::max(h, 1));
    const float d1 = radius / std::sin(a);
    const float d2 = radius / std::sin(std::atan(std::tan(a) * width / height));
    return -std::max(d1, d2);
}

} // namespace vz3dsuite
