// Error records and the exception: formatting, the 511-character cut, null records, texts copied
// as characters, and the handle tests that accept only their own class.
#include <gtest/gtest.h>

#include <string>

#include "acquire/error.h"
#include "acquire/frame.h"
#include "acquire/frame_grabber.h"
#include "acquire/profile.h"
#include "acquire/range_map.h"
#include "acquire/spot_map.h"
#include "acquire/thread_pool.h"

namespace {

// The code -99 and the text are set by no call under test, so a function that forgets to write
// either of them leaves visible traces.
orv3d_error Filled() {
    orv3d_error e{-99, {0}};
    std::snprintf(e.message, sizeof e.message, "stale text");
    return e;
}

} // namespace

TEST(ErrorRecord, SetFormatsAndCutsAt511Characters) {
    orv3d_error e = Filled();
    // The code comes back as the return value, which lets callers set the record and return in one
    // statement.
    EXPECT_EQ(orv3d::SetErrorRecord(&e, -12, "Index out of range %i", 7), -12);
    EXPECT_EQ(e.code, -12);
    EXPECT_STREQ(e.message, "Index out of range 7");

    const std::string long_text(600, 'x');
    EXPECT_EQ(orv3d::SetErrorRecord(&e, -5, "%s", long_text.c_str()), -5);
    // 511 characters and the closing zero fill the message. The longer text is cut there and still
    // ends properly.
    EXPECT_EQ(std::string(e.message), std::string(511, 'x'));
}

// Callers may pass no record at all. The return value is then the only report, so it must be the
// same as with a record.
TEST(ErrorRecord, NullRecordOnlyReturnsTheCode) {
    EXPECT_EQ(orv3d::SetErrorRecord(nullptr, -4, "Plane out of range"), -4);
    EXPECT_EQ(orv3d::ClearErrorRecord(nullptr), 0);
    EXPECT_EQ(orv3d::SetUnknownErrorRecord(nullptr), -1);
    EXPECT_EQ(orv3d::CopyErrorToRecord(orv3d::Error(-35, "x"), nullptr), -35);
}

TEST(ErrorRecord, ClearAndUnknown) {
    orv3d_error e = Filled();
    EXPECT_EQ(orv3d::ClearErrorRecord(&e), 0);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.message[0], 0);
    EXPECT_EQ(e.message[1], 't'); // only the first byte is cleared

    EXPECT_EQ(orv3d::SetUnknownErrorRecord(&e), -1);
    EXPECT_EQ(e.code, -1);
    EXPECT_STREQ(e.message, "Unknown error");
}

TEST(ErrorRecord, CopyKeepsTextAsCharacters) {
    // A text holding conversions is copied, never used as a format.
    orv3d_error source{-5, {0}};
    // snprintf turns each %% into a single %, so the stored text really contains %s and %n. Used
    // as a format, it would look for arguments that were never passed.
    std::snprintf(source.message, sizeof source.message, "Cannot open %%s and %%n");
    const orv3d::Error e(source);
    orv3d_error e2 = Filled();
    EXPECT_EQ(orv3d::CopyErrorToRecord(e, &e2), -5);
    EXPECT_STREQ(e2.message, "Cannot open %s and %n");

    // A text of exactly the greatest length must come through the exception and back into a record
    // without losing its last character.
    const orv3d::Error full(-2, "%s", std::string(511, 'y').c_str());
    EXPECT_EQ(orv3d::CopyErrorToRecord(full, &e2), -2);
    EXPECT_EQ(std::string(e2.message), std::string(511, 'y'));
}

// An error made without arguments has code -1 and an empty text. The formatted text has to survive
// both an explicit copy and the copy made by throw, and be readable through std::exception.
TEST(ErrorException, ConstructorsAndWhat) {
    const orv3d::Error empty;
    EXPECT_EQ(empty.code(), -1);
    EXPECT_STREQ(empty.what(), "");

    const orv3d::Error e(-10, "First area point (%i, %i)", 640, 3);
    const orv3d::Error copy(e);
    EXPECT_EQ(copy.code(), -10);
    EXPECT_STREQ(copy.what(), "First area point (640, 3)");
    try {
        throw e;
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "First area point (640, 3)");
    }
}

// The handle tests return their own negative code for null as well as for an object of another
// class, and a passing test clears the record that the failed one before it had filled.
TEST(HandleTests, NullAndOtherClassesFail) {
    orv3d_error e = Filled();
    EXPECT_EQ(orv3d_frame_check_validity(nullptr, &e), -3);
    EXPECT_STREQ(e.message, "Not a frame");
    EXPECT_EQ(orv3d_frame_grabber_check_validity(nullptr, &e), -7);
    EXPECT_STREQ(e.message, "Not a FrameGrabber object");

    orv3d::core::Frame* frame = nullptr;
    ASSERT_EQ(orv3d_frame_new(4, 4, 1, &frame, &e), 0);
    EXPECT_TRUE(orv3d::IsFrame(frame));
    EXPECT_FALSE(orv3d::IsFrameGrabber(frame));
    EXPECT_EQ(orv3d_frame_grabber_check_validity(frame, &e), -7);
    EXPECT_EQ(orv3d_frame_check_validity(frame, &e), 0);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.message[0], 0);
    // A grabber call with a frame handle changes nothing.
    EXPECT_EQ(orv3d_frame_grabber_release(reinterpret_cast<orv3d::core::FrameGrabber*>(frame)), -7);
    // The count is still 1 after the refused release, so the frame is alive and the next call is
    // the one that frees it. Both calls also show that a null record is accepted.
    EXPECT_EQ(orv3d_frame_refcount(frame, nullptr), 1);
    EXPECT_EQ(orv3d_frame_release(frame, nullptr), 0);
}

TEST(HandleTests, EachClassPassesOnlyItsOwnTest) {
    // Null fails every test with that test's code and text.
    struct Flat {
        // The validity calls share this signature and take const void*, so one table can hold them
        // and any handle can be passed without a cast.
        int (*test)(const void*, orv3d_error*);
        int code;
        const char* text;
    };
    const Flat flats[] = {
        {orv3d_profile_check_validity, -11, "Not a Profile"},
        {orv3d_range_map_check_validity, -13, "Not a RangeMap"},
        {orv3d_spot_map_check_validity, -52, "Not a SpotMap"},
        {orv3d_threadpool_check_validity, -31, "Not a ThreadPool"},
    };
    for (const Flat& f : flats) {
        orv3d_error e = Filled();
        EXPECT_EQ(f.test(nullptr, &e), f.code) << f.text;
        EXPECT_STREQ(e.message, f.text);
    }

    float values[3] = {1, 2, 3};
    orv3d::core::Profile* profile = nullptr;
    orv3d::core::RangeMap* map = nullptr;
    orv3d::core::SpotMap* spots = nullptr;
    orv3d::core::Frame* frame = nullptr;
    ASSERT_EQ(orv3d_profile_new_from_memory(values, 3, &profile, nullptr), 0);
    ASSERT_EQ(orv3d_range_map_new(4, 2, &map, nullptr), 0);
    ASSERT_EQ(orv3d_spot_map_new(2, 2, 1, &spots, nullptr), 0);
    ASSERT_EQ(orv3d_frame_new(2, 2, 1, &frame, nullptr), 0);
    // Handles and tests are listed in the same order, because the loops expect a pass exactly
    // where the indexes match. Of the 16 pairs only the 4 on the diagonal may succeed.
    const void* handles[] = {profile, map, spots, frame};
    bool (*tests[])(const void*) = {orv3d::IsProfile, orv3d::IsRangeMap, orv3d::IsSpotMap,
                                    orv3d::IsFrame};
    for (int h = 0; h < 4; ++h)
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(tests[t](handles[h]), h == t) << "handle " << h << " test " << t;
    // The pool has no class test: any non-null pointer passes.
    EXPECT_TRUE(orv3d::IsThreadPool(frame));
    EXPECT_FALSE(orv3d::IsThreadPool(nullptr));
    // The exported checks must tell the classes apart just as the tests above do. The last one
    // gets its own class and has to reset the code left by the three refusals.
    orv3d_error e = Filled();
    EXPECT_EQ(orv3d_profile_check_validity(frame, &e), -11);
    EXPECT_EQ(orv3d_range_map_check_validity(profile, &e), -13);
    EXPECT_EQ(orv3d_spot_map_check_validity(map, &e), -52);
    EXPECT_EQ(orv3d_spot_map_check_validity(spots, &e), 0);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(orv3d_profile_release(profile, nullptr), 0);
    EXPECT_EQ(orv3d_range_map_release(map, nullptr), 0);
    EXPECT_EQ(orv3d_spot_map_release(spots, nullptr), 0);
    EXPECT_EQ(orv3d_frame_release(frame, nullptr), 0);
}
