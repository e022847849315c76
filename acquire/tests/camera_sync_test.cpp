// Camera synchronisation: the grouping examples, the consistency check and every parse error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "acquire/camera_sync.h"
#include "test_support.h"

namespace {

struct Result {
    int rc;
    std::string text;
    std::vector<int32_t> groups;
};

// Runs one call with groups prefilled with -7, a value no expected grouping contains, so that a
// failing call which has already stored part of its result is caught. The record starts out stale,
// which makes the empty text expected after a success a real check that it was cleared.
Result Sync(std::vector<int64_t> ts, const char* condition) {
    std::vector<int32_t> groups(ts.size(), -7);
    orv3d_error e = acquire_test::StaleRecord();
    const int rc =
        orv3d_camera_sync(ts.data(), static_cast<int32_t>(ts.size()), condition, groups.data(), &e);
    if (rc < 0) {
        EXPECT_EQ(groups, std::vector<int32_t>(ts.size(), -7)) << "written on failure";
    }
    return {rc, e.message, groups};
}

using G = std::vector<int32_t>;

} // namespace

TEST(CameraSync, Grouping) {
    struct Case {
        std::vector<int64_t> ts;
        const char* condition;
        G groups;
    };
    // A condition reads as left = right / divisor : tolerance + offset. In the fourth case 1000 /
    // 2 + 100 = 600 equals camera 0 exactly, so a tolerance of 0 is enough; in the fifth 1005 - 5
    // = 1000. Groups are numbered by rising time, not by camera: with 1000, 990 and 1020 camera 1
    // is the earliest and gets group 0.
    const Case cases[] = {
        {{1000, 1003}, "t0=t1:5", {0, 0}},
        {{1000, 1010}, "t0=t1:5", {0, 1}},
        {{1000, 1010}, "t0 = t1 : 5", {0, 1}},
        {{600, 1000}, "t0=t1/2:0+100", {0, 0}},
        {{1000, 1005}, "c0=c1:0-5", {0, 0}},
        {{1000, 990, 1020}, "h0=h1:5,t0=t2:5", {1, 0, 2}},
        // Camera 2 matches camera 0, camera 1 matches camera 2 but not 0: camera 1 is visited
        // before camera 2 joins, so it ends in the next group.
        {{1000, 1008, 1004}, "t0=t1:5;t0=t2:5;t1=t2:5", {0, 1, 0}},
        // A camera named in no condition forms a group of its own.
        {{1000, 1000, 500}, "t0=t1:1", {1, 1, 0}},
        // Equal keys: the lower camera number is taken first.
        {{5, 5, 5}, "t0=t2:0+100", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        const Result r = Sync(c.ts, c.condition);
        EXPECT_EQ(r.rc, 0) << c.condition << ": " << r.text;
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(r.groups, c.groups) << c.condition;
    }
}

TEST(CameraSync, ConsistencyOfOffsets) {
    EXPECT_EQ(Sync({0, 10, 20}, "t0=t1:5+10;t0=t2:5+20;t1=t2:5+10").rc, 0);
    // Camera 1 is at offset 10 and camera 2 at 20 from camera 0, which fixes the offset between
    // them at 20 - 10 = 10. The stated 15 contradicts that.
    const Result bad = Sync({0, 10, 20}, "t0=t1:5+10;t0=t2:5+20;t1=t2:5+15");
    EXPECT_EQ(bad.rc, -1);
    EXPECT_EQ(bad.text, "Unexpected offset 15 at t1 vs t2, 10 expected");
    // Cameras 1 and 2 are tied to each other, but no condition ties either of them to camera 0, so
    // their offsets have no starting point.
    const Result unknown = Sync({0, 10, 20}, "t1=t2:5");
    EXPECT_EQ(unknown.rc, -1);
    EXPECT_EQ(unknown.text, "Failed to compute offset for 1");
}

TEST(CameraSync, ParseAndRangeErrors) {
    struct Case {
        const char* condition;
        const char* text;
    };
    // The text names the character where parsing stopped, and nothing after "received" means the
    // condition had ended. A number too large for its type is reported by its first digit, whereas
    // -1 parses as a camera number and fails the range check instead. In the last case the offset
    // is minus -9223372036854775808, and its negation does not fit in 64 bits.
    const Case cases[] = {
        {"t0=c1:5", "Failed to parse Condition. Expected t, received c"},
        {"x0=x1:5", "Failed to parse Condition. Expected tch, received x"},
        {"", "Failed to parse Condition. Expected tch, received "},
        {"t0=t1:5;", "Failed to parse Condition. Expected tch, received "},
        {"t0:t1:5", "Failed to parse Condition. Expected =, received :"},
        {"t0=t1=5", "Failed to parse Condition. Expected :, received ="},
        {"t0=t1:5 x", "Failed to parse Condition. Expected \",:\", received x"},
        // Missing numbers are refused rather than read as anything.
        {"t=t1:5", "Failed to parse Condition. Expected a number, received ="},
        {"t0=t1:", "Failed to parse Condition. Expected a number, received "},
        {"t0=t1:5+", "Failed to parse Condition. Expected a number, received "},
        {"t0=t1:5-x", "Failed to parse Condition. Expected a number, received x"},
        {"t0/=t1:5", "Failed to parse Condition. Expected a number, received ="},
        {"t0=t1:99999999999999999999", "Failed to parse Condition. Expected a number, received 9"},
        {"t0=t3000000000:1", "Failed to parse Condition. Expected a number, received 3"},
        {"t0=t2:5", "Camera 2 out of range (0, 1)"},
        {"t0=t-1:5", "Camera -1 out of range (0, 1)"},
        {"t0=t1/0:5", "Invalid divisor 0 for camera 1"},
        {"t0=t1:5--9223372036854775808", "Offset out of range in the condition 1"},
    };
    for (const Case& c : cases) {
        const Result r = Sync({100, 100}, c.condition);
        EXPECT_EQ(r.rc, -1) << c.condition;
        EXPECT_EQ(r.text, c.text) << c.condition;
    }
    // The condition itself is well formed here, so the failure comes from the camera count alone.
    const Result none = Sync({}, "t0=t1:5");
    EXPECT_EQ(none.rc, -1);
    EXPECT_EQ(none.text, "Invalid number of cameras 0");
}

TEST(CameraSync, ArithmeticOverflowIsAnError) {
    const Result key = Sync({INT64_MAX, 5}, "t0=t1:5-1;t0=t1:5-1");
    EXPECT_EQ(key.rc, 0); // camera 0 has offset 0: no overflow there
    // INT64_MAX + 1 does not fit, so the shifted time of camera 1 is refused rather than wrapped
    // round.
    const Result over = Sync({0, INT64_MAX}, "t0=t1:5+1");
    EXPECT_EQ(over.rc, -1);
    EXPECT_EQ(over.text, "Timestamp of camera 1 out of range");
    // INT64_MIN / -1 would be 2^63, one more than the largest int64_t.
    const Result div = Sync({INT64_MIN, 0}, "t0/-1=t1:5");
    EXPECT_EQ(div.rc, -1);
    EXPECT_EQ(div.text, "Timestamp of camera 0 out of range");
    // Both times are valid on their own, but their distance of 2^64 - 1 is too large for a signed
    // 64-bit difference.
    const Result diff = Sync({INT64_MIN, INT64_MAX}, "t0=t1:5");
    EXPECT_EQ(diff.rc, -1);
}
