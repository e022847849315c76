// The finder handle: creation, the handle test, reference counting, the configuration getters.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_support.h"

namespace {

// Creation checks no field: model 42, mode -7 and width -1 are stored as given. An unknown model
// is refused only later, when the profile length is asked for.
TEST(ExportsTest, NewWithParametersTakesAnyFieldsAsTheyAre) {
    const VzxPeakFinderConfig config{42, -7, 9, 3, -1, 123456, 77, 0};
    orv3d_vzx_peak_finder* finder = nullptr;
    // Starts out stale so that the two checks after the call prove that success resets both the
    // code and the message.
    orv3d_error err{-5, "stale"};
    ASSERT_EQ(orv3d_vzx_peak_finder_new_with_parameters(&config, &finder, &err), 0);
    EXPECT_EQ(err.code, 0);
    EXPECT_STREQ(err.message, "");
    VzxPeakFinderConfig got{};
    EXPECT_EQ(orv3d_vzx_peak_finder_get_config(finder, &got, nullptr), 0);
    EXPECT_EQ(std::memcmp(&got, &config, sizeof config), 0);
    EXPECT_EQ(orv3d_vzx_peak_finder_release(finder), 0);
}

TEST(ExportsTest, ShareAndReleaseCountReferences) {
    const VzxPeakFinderConfig config{1, 1, 0, 0, 640, 480, 0, 1024};
    orv3d_vzx_peak_finder* finder = nullptr;
    ASSERT_EQ(orv3d_vzx_peak_finder_new_with_parameters(&config, &finder, nullptr), 0);
    orv3d_error err{};
    // Share returns the count after adding, 2 here, and release returns what is left, so 0 means
    // the last reference is gone.
    EXPECT_EQ(orv3d_vzx_peak_finder_share(finder, &err), 2);
    EXPECT_EQ(err.code, 0);
    EXPECT_EQ(orv3d_vzx_peak_finder_release(finder), 1);

    // Shared and released from several threads at once.
    std::vector<std::thread> threads;
    // Each thread shares before it releases and the test keeps its own reference, so the count
    // stays at 1 or more throughout. A lost update among the 4 x 1000 pairs would make the final
    // release return something other than 0.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([finder] {
            for (int i = 0; i < 1000; ++i) {
                orv3d_vzx_peak_finder_share(finder, nullptr);
                orv3d_vzx_peak_finder_release(finder);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(orv3d_vzx_peak_finder_release(finder), 0);
}

TEST(ExportsTest, OtherHandlesAreNotPeakFinders) {
    orv3d::core::Frame* frame = nullptr;
    ASSERT_EQ(orv3d_frame_new(4, 4, 1, &frame, nullptr), 0);
    // Null and a live object of another type must both be refused with -6.
    for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(frame)}) {
        orv3d_error err{};
        EXPECT_EQ(orv3d_vzx_peak_finder_check_validity(handle, &err), -6);
        EXPECT_EQ(err.code, -6);
        EXPECT_STREQ(err.message, "Not a Peak Finder");
        auto* finder = static_cast<orv3d_vzx_peak_finder*>(handle);
        // Cleared so that the message left by the previous call cannot satisfy the next check.
        err = {};
        EXPECT_EQ(orv3d_vzx_peak_finder_share(finder, &err), -6);
        EXPECT_STREQ(err.message, "Not a Peak Finder");
        VzxPeakFinderConfig config{};
        EXPECT_EQ(orv3d_vzx_peak_finder_get_config(finder, &config, &err), -6);
        // 99 is a marker: a refused getter must leave the output as it was.
        int32_t length = 99;
        EXPECT_EQ(orv3d_vzx_peak_finder_get_profile_length(finder, &length, &err), -6);
        EXPECT_EQ(length, 99);
        EXPECT_EQ(orv3d_vzx_peak_finder_release(finder), -6);
    }
    EXPECT_EQ(orv3d_frame_refcount(frame, nullptr), 1) << "release of a frame did nothing";
    orv3d_frame_release(frame, nullptr);

    const VzxPeakFinderConfig config{};
    peakfinder_test::FinderHolder f(config);
    orv3d_error err{-1, "old"};
    EXPECT_EQ(orv3d_vzx_peak_finder_check_validity(f.get(), &err), 0);
    EXPECT_EQ(err.code, 0);
    EXPECT_STREQ(err.message, "");
}

TEST(ExportsTest, ProfileLengthPerModel) {
    struct Case {
        int32_t model, rc, length;
        const char* message;
    };
    // Model 0 answers the height, 480, and the others the width, 640. Models 6 and -1 lie just
    // outside the valid range 0 to 5, and the trailing space belongs to the expected message.
    const Case cases[] = {
        {0, 0, 480, ""}, // F2: one point per row
        {1, 0, 640, ""},
        {5, 0, 640, ""},
        {6, -1, -1, "Unknown camera model in config: 6 "},
        {-1, -1, -1, "Unknown camera model in config: -1 "},
    };
    for (const Case& c : cases) {
        peakfinder_test::FinderHolder f(VzxPeakFinderConfig{c.model, 1, 0, 0, 640, 480, 0, 0});
        orv3d_error err{};
        int32_t length = -1;
        EXPECT_EQ(orv3d_vzx_peak_finder_get_profile_length(f.get(), &length, &err), c.rc);
        EXPECT_EQ(length, c.length);
        EXPECT_STREQ(err.message, c.message);
    }
}

} // namespace
