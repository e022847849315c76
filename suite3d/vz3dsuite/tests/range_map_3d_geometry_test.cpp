// The 3D map view's arithmetic without GL: strip order, runs and holes, colours, normals,
// display-list content, the dirty-flag rules of the setters, the camera and the trackball.
#include "vz3dsuite/range_map_3d_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "orv3d/client/range_map.h"
#include "vz3dsuite/range_map_3d_state.h"

namespace {

using vz3dsuite::MapGeometry;
using vz3dsuite::MapPrimitive;
using vz3dsuite::Quaternion;
using vz3dsuite::Vec3;
using vz3dsuite::View3DState;

// The first row sets the profile length, so the outer vector must not be empty and no later row
// may be longer, since values are written by index without a bound. A row exists in the map only
// once get_new_profile has been called for it.
orv3d::RangeMap MakeMap(const std::vector<std::vector<float>>& rows) {
    orv3d::RangeMap map(static_cast<int32_t>(rows.at(0).size()), static_cast<int32_t>(rows.size()));
    for (const auto& row : rows) {
        auto p = map.get_new_profile();
        for (size_t i = 0; i < row.size(); ++i)
            p.values()[i] = row[i];
    }
    return map;
}

// The factors scale one axis each: x is the row index times u, y the point index times v, and z
// the value times g.
MapGeometry Build(const std::vector<std::vector<float>>& rows, float u = 1, float v = 1,
                  float g = 1) {
    MapGeometry geometry;
    vz3dsuite::BuildMapGeometry(MakeMap(rows), u, v, g, geometry);
    return geometry;
}

void ExpectNear(const Vec3& actual, const Vec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

// Each map fails for its own reason: a single point per row gives no column pair to build a strip
// from, while zero and NaN both count as missing points. Centre and radius must then be zero
// rather than left over from an empty bounding box.
TEST(MapGeometry, MapsWithoutVertices) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<std::vector<float>>> maps = {
        {{5}, {7}},             // profile length 1
        {{0, 0, 0}, {0, 0, 0}}, // all zero
        {{nan, 0}, {0, nan}},   // no finite data
    };
    for (const auto& rows : maps) {
        const MapGeometry g = Build(rows);
        EXPECT_TRUE(g.vertices.empty());
        EXPECT_EQ(g.radius, 0.0f);
        EXPECT_EQ(g.centre, Vec3{});
    }
}

// Traced for the value 6 in row 1, point 2: x = 1 * 2, y = 2 * 3 and z = 6 * 0.5, which gives the
// last vertex {2, 6, 3}.
TEST(MapGeometry, StripOrderScalesByTheFactors) {
    const MapGeometry g = Build({{1, 2, 3}, {4, 5, 6}}, 2.0f, 3.0f, 0.5f);
    // Pair (0, 1) row by row, then pair (1, 2): the interior column twice.
    const std::vector<Vec3> expected = {{0, 0, 0.5f}, {0, 3, 1},    {2, 0, 2},    {2, 3, 2.5f},
                                        {0, 3, 1},    {0, 6, 1.5f}, {2, 3, 2.5f}, {2, 6, 3}};
    EXPECT_EQ(g.vertices, expected);
    EXPECT_EQ(g.colors.size(), expected.size());
}

// A run position counts the vertices since the last break, and a break comes where consecutive
// vertices lie more than one row apart. In the point hole, 4 in row 1 is followed by 7 in row 2,
// so the run goes on to position 4.
TEST(MapGeometry, RunsBreakAtStripsAndHoles) {
    struct Case {
        const char* name;
        std::vector<std::vector<float>> rows;
        std::vector<int32_t> runs;
    };
    const std::vector<Case> cases = {
        // Three rows: each strip starts a run (row 2 back to row 0 is two steps).
        {"strips", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}},
        // A single missing point keeps its neighbours one step apart.
        {"point hole", {{1, 2}, {4, 0}, {7, 8}}, {0, 1, 2, 3, 4}},
        // A missing row pair leaves a gap of two rows.
        {"row hole", {{1, 2}, {0, 0}, {7, 8}}, {0, 1, 0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Build(c.rows).runPositions, c.runs) << c.name;
}

TEST(MapGeometry, ColoursFollowTheValueRange) {
    const MapGeometry ramp = Build({{10, 20}, {30, 40}});
    ExpectNear(ramp.colors.front(), {0, 0.233f, 1}, "lowest");
    ExpectNear(ramp.colors.back(), {1, 0, 0}, "highest");
    // Equal values have no range: all at the lowest level.
    const MapGeometry flat = Build({{5, 5}, {5, 5}});
    for (const Vec3& c : flat.colors)
        ExpectNear(c, {0, 0.233f, 1}, "flat");
    // 256 + 255 is 511, whose low 8 bits are 255, so it must give the same red as the highest
    // level instead of reading past the scale.
    ExpectNear(vz3dsuite::HueColor(256 + 255), {1, 0, 0}, "low 8 bits");
}

// The vertices span 3 in x, 4 in y and nothing in z. The radius is half the diagonal of that box,
// 5 / 2, and the centre is its middle at height 1.
TEST(MapGeometry, CentreAndRadius) {
    const MapGeometry g = Build({{1, 1}, {1, 1}}, 3.0f, 4.0f);
    ExpectNear(g.centre, {1.5f, 2, 1}, "centre");
    EXPECT_FLOAT_EQ(g.radius, 2.5f);
}

TEST(MapGeometry, NormalsByLighting) {
    // A flat strip: its triangles alternate their winding.
    MapGeometry g = Build({{5, 5}, {5, 5}, {5, 5}});
    ASSERT_EQ(g.vertices.size(), 6u);
    vz3dsuite::ComputeNormals(g, 0);
    for (const Vec3& n : g.normals)
        EXPECT_EQ(n, Vec3{});
    vz3dsuite::ComputeNormals(g, 2);
    // A triangle's normal goes to the vertex that completes it, so the sign flips from the third
    // vertex on. The first two vertices complete none and take the normal of the run's first
    // triangle, here -1.
    const std::vector<float> alternating = {-1, -1, -1, 1, -1, 1};
    for (size_t i = 0; i < g.normals.size(); ++i)
        ExpectNear(g.normals[i], {0, 0, alternating[i]}, "two-sided");
    // Lighting 1 turns the downward normals over, so the alternating winding no longer shows and
    // the whole strip points to +z.
    vz3dsuite::ComputeNormals(g, 1);
    for (const Vec3& n : g.normals)
        ExpectNear(n, {0, 0, 1}, "front faces");
    // A run of two vertices has no triangle.
    MapGeometry pair = Build({{5, 5}});
    vz3dsuite::ComputeNormals(pair, 2);
    EXPECT_EQ(pair.normals, (std::vector<Vec3>{{}, {}}));
}

TEST(MapGeometry, PrimitivesByRenderMode) {
    const MapGeometry g = Build({{1, 2}, {0, 0}, {7, 8}, {9, 9}});
    // Runs: 0 1 | 0 1 2 3.
    std::vector<MapPrimitive> list;
    // Mode 0 gives one point per vertex whatever the runs are, hence 6 entries for the 6 vertices
    // left after the empty row.
    vz3dsuite::CollectPrimitives(g, 0, list);
    for (const MapPrimitive& p : list)
        EXPECT_FALSE(p.polygon);
    EXPECT_EQ(list.size(), 6u);
    for (int mode : {1, 2}) {
        // The same list is passed again without clearing, so the call has to replace the old
        // content. Vertices at run positions 0 and 1 stay points, and from position 2 on each one
        // closes a polygon; here those are vertices 4 and 5.
        vz3dsuite::CollectPrimitives(g, mode, list);
        const std::vector<MapPrimitive> expected = {{0, false}, {1, false}, {2, false},
                                                    {3, false}, {4, true},  {5, true}};
        EXPECT_EQ(list, expected) << mode;
    }
}

// Each ListCompiled clears the list flag, so that the next check sees only what the setter after
// it caused. Leaving one out would let an earlier change hide a missing or needless mark.
TEST(View3DState, SettersMarkTheWorkTheyNeed) {
    View3DState s;
    const auto map = MakeMap({{1, 2}, {3, 4}, {5, 6}});
    s.MapChanged(true);
    s.Prepare(&map, 640, 480);
    EXPECT_TRUE(s.NeedsList());
    s.ListCompiled();

    s.SetRenderMode(1);
    EXPECT_TRUE(s.ListDirty()) << "0 to 1";
    s.ListCompiled();
    s.SetRenderMode(2);
    s.SetRenderMode(1);
    EXPECT_FALSE(s.ListDirty()) << "wire frame and solid share the list";
    s.SetRenderMode(0);
    EXPECT_TRUE(s.ListDirty()) << "1 to 0";
    s.ListCompiled();

    s.SetLighting(1);
    EXPECT_TRUE(s.ListDirty()) << "points: lighting on";
    EXPECT_TRUE(s.NormalsDirty());
    s.Prepare(&map, 640, 480);
    s.ListCompiled();
    s.SetRenderMode(2);
    s.ListCompiled();
    // In a solid mode the setter marks only the normals. The list becomes dirty later, when
    // Prepare has recomputed them, so Prepare must run before the list is judged up to date.
    s.SetLighting(2);
    EXPECT_FALSE(s.ListDirty()) << "solid: only the normals";
    s.Prepare(&map, 640, 480);
    EXPECT_TRUE(s.ListDirty()) << "new normals, new list";
    s.ListCompiled();
    s.SetColored(0);
    EXPECT_TRUE(s.ListDirty());
    s.SetFactors(2, 2, 2);
    EXPECT_TRUE(s.GeometryDirty());
    s.Prepare(&map, 640, 480);
    // The last vertex is in row 2, so a factor of 2 puts it at x = 4.
    EXPECT_FLOAT_EQ(s.Geometry().vertices.back().x, 4.0f);
}

TEST(View3DState, OnlyTheFirstMapResetsTheView) {
    View3DState s;
    const auto map = MakeMap({{1, 2}, {3, 4}});
    s.MapChanged(true);
    s.Prepare(&map, 400, 400);
    // The first view is tilted by -30 degrees about x, and a quaternion stores the sine of half
    // the angle, about -0.259.
    const float tilt = std::sin(-0.5235988f / 2);
    EXPECT_NEAR(s.Orientation().x, tilt, 1e-6f);
    EXPECT_NEAR(s.Distance(), -s.Geometry().radius / std::sin(0.39269909f), 1e-4f);
    // The user pans; the next map keeps it.
    s.OnMouse({.moving = false, .x = 10, .y = 10}, 400, 400);
    // The drag is measured from the position of the previous event, which is why a non-moving
    // event at x = 10 comes first: the pan is for 20 pixels.
    s.OnMouse({.moving = true, .left = true, .x = 30, .y = 10}, 400, 400);
    const float pan = s.PanX();
    EXPECT_NE(pan, 0.0f);
    s.MapChanged(false);
    s.Prepare(&map, 400, 400);
    EXPECT_EQ(s.PanX(), pan);
    s.ResetView(400, 400);
    EXPECT_EQ(s.PanX(), 0.0f);
}

// The distance is negative, so closer means nearer to zero. The events build on each other,
// because each one leaves its position as the start of the next move.
TEST(View3DState, MouseMovesTheCamera) {
    View3DState s;
    const auto map = MakeMap({{1, 2}, {3, 4}});
    s.MapChanged(true);
    s.Prepare(&map, 640, 480);
    const float d = s.Distance();
    ASSERT_LT(d, 0.0f);

    EXPECT_TRUE(s.OnMouse({.wheelRotation = 120, .x = 5, .y = 5}, 640, 480));
    // One notch at height 480 takes off 0.5 * 120 / 480, an eighth of the distance.
    EXPECT_FLOAT_EQ(s.Distance(), d * (1 - 0.5f * 120 / 480)) << "closer";
    const float d2 = s.Distance();
    EXPECT_TRUE(s.OnMouse({.wheelRotation = -120, .x = 5, .y = 5}, 640, 480));
    EXPECT_GT(std::abs(s.Distance()), std::abs(d2)) << "away";

    // Control with the left button zooms by the vertical move.
    const float d3 = s.Distance();
    s.OnMouse({.moving = true, .left = true, .control = true, .x = 5, .y = 53}, 640, 480);
    // The pointer went from y = 5 to y = 53, and 48 of 480 pixels shorten the distance by a tenth.
    EXPECT_FLOAT_EQ(s.Distance(), d3 - 48 * d3 / 480);

    const Quaternion before = s.Orientation();
    EXPECT_TRUE(s.OnMouse({.moving = true, .right = true, .x = 100, .y = 53}, 640, 480));
    EXPECT_NE(s.Orientation().y, before.y) << "right drag turns";
    const Quaternion turned = s.Orientation();
    EXPECT_TRUE(s.OnMouse({.moving = true, .middle = true, .x = 300, .y = 300}, 640, 480));
    EXPECT_EQ(s.Orientation().y, turned.y) << "middle only redraws";
    // The result tells whether a redraw is needed, so moving without a button must give false.
    EXPECT_FALSE(s.OnMouse({.moving = true, .x = 10, .y = 10}, 640, 480)) << "no button";
    // A client height of 0 divides by nothing.
    s.OnMouse({.wheelRotation = 120}, 640, 0);
    EXPECT_TRUE(std::isfinite(s.Distance()));
}

TEST(Trackball, RotationsAndMatrices) {
    const Quaternion none = vz3dsuite::TrackballRotation(0.2f, 0.1f, 0.2f, 0.1f);
    EXPECT_EQ(none.w, 1.0f);
    // A drag to the right turns about the y axis.
    const Quaternion q = vz3dsuite::TrackballRotation(0, 0, 0.1f, 0);
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    EXPECT_LT(q.y, 0.0f);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    // The sphere meets the hyperbolic sheet without a step.
    const float edge = 0.8f * 0.70710678f;
    // At 0.8 / sqrt(2), about 0.566, the sphere's height is sqrt(0.64 - 0.32), also about 0.566.
    // The two samples lie just on either side of that seam.
    EXPECT_NEAR(vz3dsuite::ProjectToSphere(0.8f, edge - 1e-4f, 0),
                vz3dsuite::ProjectToSphere(0.8f, edge + 1e-4f, 0), 1e-3f);

    const auto identity = vz3dsuite::QuaternionToMatrix({0, 0, 0, 1});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(identity[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    // The axis has length 2 on purpose: entries of exactly 1 and -1 come out only if it is
    // normalised first.
    const auto quarter = vz3dsuite::QuaternionToMatrix(
        vz3dsuite::AxisToQuaternion({0, 0, 2}, static_cast<float>(M_PI / 2)));
    EXPECT_NEAR(quarter[1], -1.0f, 1e-6f);
    EXPECT_NEAR(quarter[4], 1.0f, 1e-6f);
    EXPECT_NEAR(quarter[0], 0.0f, 1e-6f);
}

// The caller owns the counter. 97 products keep their length, and the 98th is rescaled and sets
// the counter to 0, which the second round relies on.
TEST(Trackball, EveryNinetyEighthStepRescales) {
    int32_t count = 0;
    const Quaternion twice{0, 0, 0, 2};
    const Quaternion identity{0, 0, 0, 1};
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= 97; ++i)
            ASSERT_EQ(vz3dsuite::AddQuaternions(twice, identity, count).w, 2.0f) << i;
        // Divided by the sum of squares (4), not its root.
        EXPECT_EQ(vz3dsuite::AddQuaternions(twice, identity, count).w, 0.5f);
        EXPECT_EQ(count, 0);
    }
}

TEST(Trackball, FitDistanceKeepsTheSphereInBothDirections) {
    const float a = 0.39269909f;
    EXPECT_NEAR(vz3dsuite::FitDistance(10, 400, 400), -10 / std::sin(a), 1e-3f);
    EXPECT_NEAR(vz3dsuite::FitDistance(10, 800, 400), -10 / std::sin(a), 1e-3f) << "wide";
    EXPECT_NEAR(vz3dsuite::FitDistance(10, 200, 400), -10 / std::sin(std::atan(std::tan(a) / 2)),
                1e-3f)
        << "narrow";
    EXPECT_TRUE(std::isfinite(vz3dsuite::FitDistance(10, 0, 0)));
}

} // namespace
