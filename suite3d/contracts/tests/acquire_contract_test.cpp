// What the 3D suite relies on of the 3D surface library, through the owning classes: sub-frames
// and their clamp, depth scaling, range map rows and frames, and the codes and texts of the
// failures the windows show.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "orv3d/client/frame.h"
#include "orv3d/client/range_map.h"

namespace {

// Runs the call and compares the code and the whole text, so a changed word fails the test. A call
// that returns normally is reported by ADD_FAILURE, which lets the rest of the test go on; an
// exception of another type is not caught here.
void ExpectError(const std::function<void()>& call, int code, const std::string& text) {
    try {
        call();
        ADD_FAILURE() << "no error, expected " << text;
    } catch (const orv3d::Error& e) {
        EXPECT_EQ(e.code(), code) << text;
        EXPECT_EQ(std::string(e.what()), text);
    }
}

TEST(AcquireContract, SubFramesClampTheSecondCornerAndRefuseTheFirstOutside) {
    const orv3d::Frame frame(10, 8, 1, ORV3D_DATATYPE_UINT8);
    // Two corners, x before y, both inclusive. The second is cut to the last pixel (9, 7), which
    // gives 9 - 2 + 1 = 8 columns and 7 - 3 + 1 = 5 rows.
    const int32_t inside[4] = {2, 3, 50, 60};
    const orv3d::Frame clamped(frame, inside);
    EXPECT_EQ(clamped.get_width(), 8);  // columns 2..9
    EXPECT_EQ(clamped.get_height(), 5); // rows 3..7
    EXPECT_EQ(inside[2], 50);           // the caller's rectangle is not changed
    // Column 10 is the first one past the edge: the first corner is refused where the second would
    // be clamped.
    const int32_t outside[4] = {10, 0, 12, 2};
    ExpectError([&] { orv3d::Frame(frame, outside); }, -10,
                "First area point (10, 0) out of boundaries (0, 0, 9, 7)");
    // Only x runs backwards (4 before 5, while 6 is below 5), so one reversed axis is enough for
    // the refusal.
    const int32_t reversed[4] = {5, 5, 4, 6};
    ExpectError([&] { orv3d::Frame(frame, reversed); }, -10,
                "Second area point (4, 6) is at the top or right of the first point (5, 5)");
}

TEST(AcquireContract, ScaleDepthMapsTheRangeOntoTheType) {
    orv3d::Frame floats(3, 1, 1, ORV3D_DATATYPE_FLOAT32);
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    floats.get_vpa(0, &base, &vpa);
    const float values[3] = {0.0f, 50.0f, 200.0f};
    // The frame has a single row, so the column offset alone leads from the base to a pixel.
    for (int x = 0; x < 3; ++x)
        std::memcpy(base + vpa[x].column, &values[x], sizeof(float));
    // 50 lies halfway in 0..100 and gives 0.5 * 255 = 127.5; 200 would give 510 and stops at 255.
    const orv3d::Frame bytes = floats.scale_depth(ORV3D_DATATYPE_UINT8, 0.0, 100.0);
    EXPECT_EQ(bytes.get_data_type(0), ORV3D_DATATYPE_UINT8);
    char* out = nullptr;
    // The offsets are fetched again for each frame, as those of the float pixels need not fit the
    // byte pixels.
    bytes.get_vpa(0, &out, &vpa);
    EXPECT_EQ(static_cast<uint8_t>(out[vpa[0].column]), 0);
    EXPECT_EQ(static_cast<uint8_t>(out[vpa[1].column]), 127); // 127.5, cut
    EXPECT_EQ(static_cast<uint8_t>(out[vpa[2].column]), 255); // clamped to the output bounds
    // With output bounds given, the input's upper end 200 lands on 20 instead of the type's
    // maximum.
    const orv3d::Frame narrow = floats.scale_depth(ORV3D_DATATYPE_UINT8, 0.0, 200.0, 10.0, 20.0);
    narrow.get_vpa(0, &out, &vpa);
    EXPECT_EQ(static_cast<uint8_t>(out[vpa[2].column]), 20);

    ExpectError([&] { floats.scale_depth(64, 0.0, 1.0); }, -35,
                "Depth too high, 64bpp not supported");
    // One output bound alone: the flat call, as the classes never pass one.
    orv3d::core::Frame* result = nullptr;
    orv3d_error e{};
    double in_min = 0, in_max = 1, out_min = 0;
    // The flat call throws nothing: the failure comes back as the return value, with its text in
    // the record.
    EXPECT_EQ(orv3d_frame_new_scale_depth(floats.handle(), ORV3D_DATATYPE_UINT8, &in_min, &in_max,
                                          &out_min, nullptr, &result, nullptr, nullptr, &e),
              -35);
    EXPECT_STREQ(e.message, "Both input min/max have to be either set or zero");
}

TEST(AcquireContract, RangeMapRowsAndFrame) {
    orv3d::RangeMap map(4, 2);
    // The map has room for two rows but starts with none, so even row 0 is out of range until one
    // is added.
    ExpectError([&] { map.get_profile(0); }, -12, "Profile 0 out of range (total 0)");
    // The value is written through the returned profile and must be found in the map's row 0
    // below.
    map.get_new_profile().values()[1] = 3.5f;
    map.get_new_profile();
    ExpectError([&] { map.get_new_profile(); }, -34, "Maximum of profiles reached");
    EXPECT_EQ(map.count_profiles(), 2);
    EXPECT_EQ(map.get_profile(0).values()[1], 3.5f);
    const orv3d::Frame frame = map.get_frame();
    EXPECT_EQ(frame.get_data_type(0), 800);
    EXPECT_EQ(frame.get_width(), 4);
    EXPECT_EQ(frame.get_height(), 2);
}

TEST(AcquireContract, HandlesOfTheWrongKind) {
    orv3d::RangeMap map(3, 3);
    const orv3d::Frame frame(2, 2, 1, ORV3D_DATATYPE_UINT8);
    orv3d_error e{};
    // The cast silences the compiler, so the library itself has to tell the handle's kind at run
    // time; each kind has its own code.
    EXPECT_EQ(orv3d_frame_get_width(reinterpret_cast<orv3d::core::Frame*>(map.handle()), &e), -3);
    EXPECT_STREQ(e.message, "Not a frame");
    EXPECT_EQ(orv3d_range_map_count_profiles(
                  reinterpret_cast<orv3d::core::RangeMap*>(frame.handle()), &e),
              -13);
    EXPECT_STREQ(e.message, "Not a RangeMap");
    EXPECT_EQ(orv3d_profile_get_length(reinterpret_cast<orv3d::core::Profile*>(frame.handle()), &e),
              -11);
    EXPECT_STREQ(e.message, "Not a Profile");
    // The frame has one plane, so index 1 is the first one outside.
    ExpectError([&] { frame.get_data_type(1); }, -4, "Plane out of range");
    ExpectError([&] { orv3d::Frame("/nonexistent/frame.png"); }, -5,
                "Could not load the file \"/nonexistent/frame.png\"");
}

} // namespace
