// Profiles over caller memory and over range-map rows; range maps, their frame view, their copy
// and maps made from frame planes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "acquire/profile.h"
#include "acquire/range_map.h"
#include "test_support.h"

namespace {

using acquire_test::FrameRef;
using acquire_test::StaleRecord;
using orv3d::core::Profile;
using orv3d::core::RangeMap;

// Tests the C interface for profiles and range maps, checking return codes, error messages,
// reference counts and the memory behind the handles. A profile either wraps the caller's floats
// or is one row of a range map, and a frame taken from a map reads the same rows. Row profiles and
// frames each hold a reference on their map, so the order of releases decides when the map goes.
// The helpers release map handles at scope end, read single values, and build maps from small
// frames for the conversion tests.
struct MapRef {
    RangeMap* map = nullptr;
    ~MapRef() {
        if (map != nullptr)
            orv3d_range_map_release(map, nullptr);
    }
    // Hands the owned pointer to a creating call. A second successful call through it would
    // overwrite the first handle without releasing it.
    RangeMap** out() { return &map; }
};

// Uses EXPECT, so a failed read is reported and the test goes on with the 0 that v started with.
float Value(Profile* p, int i) {
    float v = 0;
    EXPECT_EQ(orv3d_profile_get_value(p, i, &v, nullptr), 0);
    return v;
}

} // namespace

TEST(Profile, CreationRefusesEmptyRanges) {
    float values[5] = {0, 1, 2, 3, 4};
    // A non-null address that is only compared, never followed: if it is still in p afterwards,
    // the refused call did not touch its output.
    Profile* const sentinel = reinterpret_cast<Profile*>(&values[0]);
    for (int length : {0, -3}) {
        Profile* p = sentinel;
        orv3d_error e = StaleRecord();
        EXPECT_EQ(orv3d_profile_new_from_memory(values, length, &p, &e), -1);
        EXPECT_STREQ(e.message, "Unknown error");
        EXPECT_EQ(p, sentinel);
    }
}

TEST(Profile, IndexChecksAndNoCopy) {
    float values[5] = {0, 1, 2, 3, 4};
    Profile* p = nullptr;
    ASSERT_EQ(orv3d_profile_new_from_memory(values, 5, &p, nullptr), 0);
    EXPECT_EQ(orv3d_profile_get_length(p, nullptr), 5);
    orv3d_error e = StaleRecord();
    EXPECT_EQ(orv3d_profile_set_value(p, 4, 40.0f, &e), 0);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(Value(p, 4), 40.0f);
    EXPECT_EQ(values[4], 40.0f);
    // 5 is one past the last valid index and -1 is just below the first. The 123 in v must
    // survive, since a failed read writes no value.
    for (int bad : {5, -1}) {
        float v = 123;
        EXPECT_EQ(orv3d_profile_get_value(p, bad, &v, &e), -12);
        EXPECT_EQ(std::string(e.message), "Index out of range " + std::to_string(bad));
        EXPECT_EQ(v, 123);
        EXPECT_EQ(orv3d_profile_set_value(p, bad, 1, &e), -12);
        EXPECT_EQ(std::string(e.message), "Index out of range " + std::to_string(bad));
    }
    float* direct = nullptr;
    ASSERT_EQ(orv3d_profile_get_values(p, &direct, nullptr), 0);
    EXPECT_EQ(direct, values);
    direct[2] = -7;
    EXPECT_EQ(Value(p, 2), -7);
    // Share and release both return the resulting count: 2 after sharing, then 1, then 0. The
    // floats are a local array, so the last release must not free them.
    EXPECT_EQ(orv3d_profile_share(p, nullptr), 2);
    EXPECT_EQ(orv3d_profile_release(p, nullptr), 1);
    EXPECT_EQ(orv3d_profile_refcount(p, nullptr), 1);
    EXPECT_EQ(orv3d_profile_release(p, nullptr), 0);
}

TEST(RangeMap, CreationAndRowStride) {
    MapRef none;
    orv3d_error e = StaleRecord();
    // A zero length and a zero capacity are each refused with the same code.
    EXPECT_EQ(orv3d_range_map_new(0, 10, none.out(), &e), -1);
    EXPECT_STREQ(e.message, "Unknown error");
    EXPECT_EQ(orv3d_range_map_new(10, 0, none.out(), &e), -1);
    EXPECT_EQ(none.map, nullptr);

    // Rows start on 64-byte boundaries: 17 floats take 32, 16 take 16.
    for (auto [length, stride] : {std::pair{17, 32}, std::pair{16, 16}}) {
        MapRef m;
        ASSERT_EQ(orv3d_range_map_new(length, 3, m.out(), nullptr), 0);
        Profile* r0 = nullptr;
        Profile* r1 = nullptr;
        ASSERT_EQ(orv3d_range_map_get_new_profile(m.map, &r0, nullptr), 0);
        ASSERT_EQ(orv3d_range_map_get_new_profile(m.map, &r1, nullptr), 0);
        float* a = nullptr;
        float* b = nullptr;
        orv3d_profile_get_values(r0, &a, nullptr);
        orv3d_profile_get_values(r1, &b, nullptr);
        // The difference is in floats, not bytes: 17 floats are 68 bytes, rounded up to 128, which
        // is 32 floats, while 16 floats fill 64 bytes exactly and need no padding.
        EXPECT_EQ(b - a, stride);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
        // The padding between rows is not part of a profile's length.
        EXPECT_EQ(orv3d_profile_get_length(r0, nullptr), length);
        orv3d_profile_release(r0, nullptr);
        orv3d_profile_release(r1, nullptr);
    }
}

TEST(RangeMap, RowsUntilFullAndIndexChecks) {
    MapRef m;
    ASSERT_EQ(orv3d_range_map_new(4, 3, m.out(), nullptr), 0);
    orv3d_error e = StaleRecord();
    Profile* p = nullptr;
    // The bound is the number of rows handed out so far, not the capacity of 3, so even index 0 is
    // out of range on a new map.
    EXPECT_EQ(orv3d_range_map_get_profile(m.map, 0, &p, &e), -12);
    EXPECT_STREQ(e.message, "Profile 0 out of range (total 0)");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(orv3d_range_map_get_new_profile(m.map, &p, &e), 0);
        // The live row profile holds the second reference on the map, and releasing it brings the
        // count back to 1.
        EXPECT_EQ(orv3d_range_map_refcount(m.map, nullptr), 2);
        for (int j = 0; j < 4; ++j)
            orv3d_profile_set_value(p, j, static_cast<float>(10 * i + j), nullptr);
        orv3d_profile_release(p, nullptr);
        EXPECT_EQ(orv3d_range_map_refcount(m.map, nullptr), 1);
    }
    // Every row profile has been released by now, yet a fourth is refused: releasing a profile
    // does not give its row back.
    EXPECT_EQ(orv3d_range_map_get_new_profile(m.map, &p, &e), -34);
    EXPECT_STREQ(e.message, "Maximum of profiles reached");
    EXPECT_EQ(orv3d_range_map_count_profiles(m.map, nullptr), 3);
    EXPECT_EQ(orv3d_range_map_max_profiles(m.map, nullptr), 3);
    EXPECT_EQ(orv3d_range_map_get_profiles_length(m.map, nullptr), 4);
    for (int bad : {-1, 3}) {
        EXPECT_EQ(orv3d_range_map_get_profile(m.map, bad, &p, &e), -12);
        EXPECT_EQ(std::string(e.message),
                  "Profile " + std::to_string(bad) + " out of range (total 3)");
    }
    ASSERT_EQ(orv3d_range_map_get_profile(m.map, 2, &p, nullptr), 0);
    // Row 2, sample 3 was written as 10 * 2 + 3 = 23, and the value outlives the profile that
    // wrote it.
    EXPECT_EQ(Value(p, 3), 23);
    orv3d_profile_release(p, nullptr);
    // A frame is not a map.
    FrameRef frame;
    ASSERT_EQ(orv3d_frame_new(2, 2, 1, frame.out(), nullptr), 0);
    // The cast compiles, so the kind of handle must be checked at run time. A negative result
    // stands for the error where a count is expected.
    EXPECT_EQ(orv3d_range_map_count_profiles(reinterpret_cast<RangeMap*>(frame.get()), &e), -13);
    EXPECT_STREQ(e.message, "Not a RangeMap");
}

TEST(RangeMap, ProfilesAndFramesKeepTheMapAlive) {
    // A bare pointer instead of MapRef, because the test gives up its own handle midway and a
    // MapRef would release it again.
    RangeMap* map = nullptr;
    ASSERT_EQ(orv3d_range_map_new(3, 4, &map, nullptr), 0);
    Profile* row = nullptr;
    ASSERT_EQ(orv3d_range_map_get_new_profile(map, &row, nullptr), 0);
    orv3d_profile_set_value(row, 1, 5.5f, nullptr);
    Profile* row2 = nullptr;
    ASSERT_EQ(orv3d_range_map_get_new_profile(map, &row2, nullptr), 0);
    orv3d_profile_set_value(row2, 0, 6.5f, nullptr);
    orv3d_profile_release(row2, nullptr);

    FrameRef frame;
    ASSERT_EQ(orv3d_range_map_get_frame(map, frame.out(), nullptr), 0);
    // The three references are the handle, row and the frame; row2 has already given its own back.
    EXPECT_EQ(orv3d_range_map_refcount(map, nullptr), 3);
    EXPECT_EQ(orv3d_frame_get_width(frame.get(), nullptr), 3);
    // The height counts the two rows handed out, not the capacity of 4.
    EXPECT_EQ(orv3d_frame_get_height(frame.get(), nullptr), 2);
    EXPECT_EQ(orv3d_frame_get_data_type(frame.get(), 0, nullptr), 0x320);
    EXPECT_EQ(acquire_test::Get<float>(frame.get(), 0, 1, 0), 5.5f);
    EXPECT_EQ(acquire_test::Get<float>(frame.get(), 0, 0, 1), 6.5f);

    // From here map is valid only through the references held by row and the frame, which is why
    // it may still be queried below.
    EXPECT_EQ(orv3d_range_map_release(map, nullptr), 2);
    // Values written later through the row are seen through the frame; both outlive the handle.
    orv3d_profile_set_value(row, 2, 9.0f, nullptr);
    EXPECT_EQ(acquire_test::Get<float>(frame.get(), 0, 2, 0), 9.0f);
    EXPECT_EQ(orv3d_profile_release(row, nullptr), 0);
    EXPECT_EQ(orv3d_range_map_refcount(map, nullptr), 1);
    // Releasing the frame destroys the map (checked by the sanitizer builds).
}

TEST(RangeMap, EmptyMapGivesAFrameOfHeightZero) {
    MapRef m;
    ASSERT_EQ(orv3d_range_map_new(5, 2, m.out(), nullptr), 0);
    FrameRef frame;
    ASSERT_EQ(orv3d_range_map_get_frame(m.map, frame.out(), nullptr), 0);
    EXPECT_EQ(orv3d_frame_get_height(frame.get(), nullptr), 0);
}

TEST(RangeMap, DuplicateCopiesEveryRow) {
    MapRef m;
    // Capacity 10 with only 3 rows used, so the copy must carry over both numbers separately.
    ASSERT_EQ(orv3d_range_map_new(6, 10, m.out(), nullptr), 0);
    for (int i = 0; i < 3; ++i) {
        Profile* p = nullptr;
        orv3d_range_map_get_new_profile(m.map, &p, nullptr);
        for (int j = 0; j < 6; ++j)
            orv3d_profile_set_value(p, j, static_cast<float>(i * 100 + j), nullptr);
        orv3d_profile_release(p, nullptr);
    }
    MapRef copy;
    ASSERT_EQ(orv3d_range_map_duplicate(m.map, copy.out(), nullptr), 0);
    EXPECT_EQ(orv3d_range_map_count_profiles(copy.map, nullptr), 3);
    EXPECT_EQ(orv3d_range_map_max_profiles(copy.map, nullptr), 10);
    EXPECT_EQ(orv3d_range_map_refcount(copy.map, nullptr), 1);
    for (int i = 0; i < 3; ++i) {
        Profile* p = nullptr;
        ASSERT_EQ(orv3d_range_map_get_profile(copy.map, i, &p, nullptr), 0);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(Value(p, j), static_cast<float>(i * 100 + j));
        float* values = nullptr;
        orv3d_profile_get_values(p, &values, nullptr);
        values[0] = -1; // the copy has its own buffer
        orv3d_profile_release(p, nullptr);
    }
    Profile* original = nullptr;
    orv3d_range_map_get_profile(m.map, 0, &original, nullptr);
    // Sample 0 of row 0 was written as 0; it would read -1 here if the copy shared the buffer.
    EXPECT_EQ(Value(original, 0), 0.0f);
    orv3d_profile_release(original, nullptr);
}

namespace {

// A 2 x 2 frame of one plane of `datatype` over caller memory holding `v` in every sample.
template <class T>
RangeMap* MapOf(int datatype, T v, orv3d_error* e) {
    // These samples go out of scope on return, so the values First reads later must come from
    // storage of the map's own.
    T samples[4] = {v, v, v, v};
    FrameRef f;
    EXPECT_EQ(orv3d_frame_new_from_pointer(samples, 2, 2, 1, datatype, sizeof(T), 2 * sizeof(T), 0,
                                           nullptr, nullptr, nullptr, f.out(), nullptr),
              0);
    // Starts neither null nor valid, so a null after a failure must have been written by the call.
    // This differs from creating a profile over caller memory, which leaves the output alone on
    // refusal.
    RangeMap* map = reinterpret_cast<RangeMap*>(1);
    const int rc = orv3d_range_map_new_from_frame(f.get(), 0, &map, e);
    EXPECT_EQ(rc < 0, map == nullptr);
    return map;
}

// Reads sample 1 of row 1, the last of the 2 x 2 plane, so both the sample step and the row step
// must be right to reach it. It also releases the map, which the caller must not use again.
float First(RangeMap* map) {
    Profile* p = nullptr;
    EXPECT_EQ(orv3d_range_map_get_profile(map, 1, &p, nullptr), 0);
    const float v = Value(p, 1);
    orv3d_profile_release(p, nullptr);
    orv3d_range_map_release(map, nullptr);
    return v;
}

} // namespace

TEST(RangeMap, FromFramePlaneConvertsEveryType) {
    orv3d_error e = StaleRecord();
    EXPECT_EQ(First(MapOf<int8_t>(0x108, -1, &e)), -1.0f);
    EXPECT_EQ(First(MapOf<uint8_t>(8, 200, &e)), 200.0f);
    EXPECT_EQ(First(MapOf<int16_t>(0x110, -300, &e)), -300.0f);
    EXPECT_EQ(First(MapOf<uint16_t>(12, 4000, &e)), 4000.0f); // 12 bits are stored in 16
    EXPECT_EQ(First(MapOf<int32_t>(0x120, -70000, &e)), -70000.0f);
    // Above the signed 32-bit maximum: read as signed, the sample would come out as -294967296.
    EXPECT_EQ(First(MapOf<uint32_t>(32, 4000000000u, &e)), 4e9f);
    EXPECT_EQ(First(MapOf<float>(0x320, 2.5f, &e)), 2.5f);
    EXPECT_EQ(First(MapOf<double>(0x340, 0.1, &e)), 0.1f);
    EXPECT_EQ(First(MapOf<int64_t>(0x140, -5, &e)), -5.0f);
    // 2^64 - 1 has no exact float and rounds up to 2^64, the expected value.
    EXPECT_EQ(First(MapOf<uint64_t>(64, UINT64_MAX, &e)), 1.8446744e19f);
    // The floating-point flag counts only at 32 and 64 bits.
    EXPECT_EQ(First(MapOf<uint16_t>(0x210, 7, &e)), 7.0f);
    // No map is made, so the result is not passed to First, which would read and release it. The
    // message prints 0x300 in decimal, 768.
    EXPECT_EQ(MapOf<uint8_t>(0x300, 0, &e), nullptr);
    EXPECT_EQ(e.code, -15);
    EXPECT_STREQ(e.message, "Cannot convert the frame type 768 to a range map");
}

TEST(RangeMap, FromFrameChecksAndReadsThroughOffsets) {
    FrameRef f;
    // Only plane 1 is filled, and plane 1 is the one converted below.
    ASSERT_EQ(orv3d_frame_new_with_datatype(3, 2, 2, 0x320, f.out(), nullptr), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            acquire_test::Put<float>(f.get(), 1, x, y, static_cast<float>(10 * y + x));
    RangeMap* map = nullptr;
    orv3d_error e = StaleRecord();
    EXPECT_EQ(orv3d_range_map_new_from_frame(f.get(), 2, &map, &e), -4);
    EXPECT_STREQ(e.message, "Plane 2 out of bounds (0, 1)");
    EXPECT_EQ(orv3d_range_map_new_from_frame(f.get(), -1, &map, &e), -4);
    EXPECT_EQ(orv3d_range_map_new_from_frame(nullptr, 0, &map, &e), -3);
    EXPECT_STREQ(e.message, "Not a Frame");
    // A transposed view: rows of the map are the frame's rows as its offsets say.
    ASSERT_EQ(orv3d_frame_transpose(f.get(), nullptr), 0);
    ASSERT_EQ(orv3d_range_map_new_from_frame(f.get(), 1, &map, &e), 0);
    // The 3 x 2 plane is now 2 wide and 3 high, giving three profiles of two samples, with the
    // capacity equal to the row count.
    EXPECT_EQ(orv3d_range_map_get_profiles_length(map, nullptr), 2);
    EXPECT_EQ(orv3d_range_map_count_profiles(map, nullptr), 3);
    EXPECT_EQ(orv3d_range_map_max_profiles(map, nullptr), 3);
    Profile* p = nullptr;
    orv3d_range_map_get_profile(map, 2, &p, nullptr);
    // Row 2 of the map was column 2 of the frame: 10 * 0 + 2 = 2, then 10 * 1 + 2 = 12.
    EXPECT_EQ(Value(p, 0), 2.0f);
    EXPECT_EQ(Value(p, 1), 12.0f);
    orv3d_profile_release(p, nullptr);
    orv3d_range_map_release(map, nullptr);
}
