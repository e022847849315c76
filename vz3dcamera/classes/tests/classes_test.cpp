// The owning classes: the record-to-exception rules, sharing and assignment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "orv3d/client/frame.h"
#include "orv3d/client/range_map.h"
#include "vz3dcam/camera.h"

namespace {

// Builds a failure record by hand, so the mapping from record to exception can be checked without
// a camera or a failing call.
vz3dcam::Error Record(int failed, int vzlib, int code, const std::string& text) {
    vz3dcam::Error e;
    e.error.failed = failed;
    e.error.vzlib_code = vzlib;
    e.error.error.code = code;
    // Copies at most one byte less than the array holds; the last byte stays zero from the zeroed
    // Error, so a long text is cut but still terminated.
    std::strncpy(e.error.error.message, text.c_str(), sizeof e.error.error.message - 1);
    return e;
}

} // namespace

TEST(ThrowIfFailed, EachRecordBecomesItsException) {
    // The failed flag decides first: with 0, neither code matters. With the flag set but both
    // codes 0, as in the next case, nothing is thrown either.
    EXPECT_NO_THROW(Record(0, -3, -16, "x").throw_if_failed());
    EXPECT_NO_THROW(Record(1, 0, 0, "x").throw_if_failed());
    EXPECT_THROW(Record(1, 0, -16, "ignored").throw_if_failed(), vz3dcam::Timeout);
    try {
        Record(1, 0, -51, "lost a frame").throw_if_failed();
        FAIL();
    } catch (const orv3d::TransientError& e) {
        EXPECT_EQ(e.code(), -51);
        EXPECT_STREQ(e.what(), "lost a frame");
    }
    // A transient loss is also an orv3d::Error.
    EXPECT_THROW(Record(1, 0, -51, "").throw_if_failed(), orv3d::Error);
    try {
        // The record carries both codes: -16 alone would give Timeout, but a nonzero vzlib_code
        // takes precedence. Of the 300 characters, 99 come back.
        Record(1, -7, -16, std::string(300, 'a')).throw_if_failed();
        FAIL();
    } catch (const vz3dcam::VZLibError& e) {
        EXPECT_EQ(e.code(), -7);
        EXPECT_EQ(std::string(e.what()), std::string(99, 'a'));
    }
    try {
        Record(1, 0, -1101, "Port 3 not found").throw_if_failed();
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_EQ(e.code(), -1101);
        EXPECT_STREQ(e.what(), "Port 3 not found");
    }
}

TEST(VZLibError, FormsItsTextWithTheStatusText) {
    const vz3dcam::VZLibError e(-1, "Failed vzDeviceOpen on port %i", 2);
    EXPECT_EQ(std::string(e.what()),
              std::string("Failed vzDeviceOpen on port 2: ") + vzGetErrorString(-1));
    // The 120 characters already exceed the 99 that fit, so the cut falls inside the formatted
    // part and no status text follows.
    const vz3dcam::VZLibError longer(-1, "%s", std::string(120, 'x').c_str());
    EXPECT_EQ(std::strlen(longer.what()), 99u);
}

TEST(Frame, SharesAssignsAndThrows) {
    orv3d::Frame a(4, 3, 1, ORV3D_DATATYPE_UINT8);
    EXPECT_EQ(a.get_width(), 4);
    EXPECT_EQ(a.get_height(), 3);
    {
        orv3d::Frame b(a);
        EXPECT_EQ(orv3d_frame_refcount(a.handle(), nullptr), 2);
        // Self-assignment must neither drop nor add a reference, so the count stays at 2.
        b = b;
        EXPECT_EQ(orv3d_frame_refcount(a.handle(), nullptr), 2);
        orv3d::Frame c(2, 2, 1, ORV3D_DATATYPE_UINT16);
        c = a;
        EXPECT_EQ(orv3d_frame_refcount(a.handle(), nullptr), 3);
    }
    // Leaving the block destroys b and c, which takes the count from 3 back to 1.
    EXPECT_EQ(orv3d_frame_refcount(a.handle(), nullptr), 1);
    const int32_t area[4] = {1, 1, 2, 2};
    orv3d::Frame sub(a, area);
    EXPECT_EQ(sub.get_width(), 2);
    // A call that fails without writing the record raises code -1 with an empty text.
    // Another handle of the library (a range map) is not a frame.
    orv3d::RangeMap map(3, 3);
    try {
        // The cast gets the wrong handle past the compiler, so the refusal has to come at run
        // time.
        orv3d::Frame bad(reinterpret_cast<orv3d::core::Frame*>(map.handle()));
        (void)bad;
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_LT(e.code(), 0);
    }
    EXPECT_THROW(orv3d::Frame("/nonexistent/none.png"), orv3d::Error);
}

TEST(RangeMap, RowsAsProfiles) {
    orv3d::RangeMap map(5, 3);
    orv3d::Profile row = map.get_new_profile();
    EXPECT_EQ(row.length(), 5);
    // The row is a view into the map: the value written here is read back through get_profile(0)
    // below.
    row.values()[2] = 7.5f;
    EXPECT_EQ(map.count_profiles(), 1);
    EXPECT_EQ(map.get_profile(0).values()[2], 7.5f);
    orv3d::RangeMap copy(map);
    copy = copy;
    EXPECT_EQ(copy.get_profiles_length(), 5);
    // The height follows the one row handed out, not the 3 given to the constructor.
    EXPECT_EQ(map.get_frame().get_height(), 1);
}
