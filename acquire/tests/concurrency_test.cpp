// The threading contract of acquire's headers: one object read, viewed, copied, shared and
// released on several threads at once, objects of each thread independent, and tasks posted to
// one pool from several threads. Meant to run under ThreadSanitizer as well.
#include "acquire/camera_sync.h"
#include "acquire/frame.h"
#include "acquire/lens_distortion.h"
#include "acquire/profile.h"
#include "acquire/range_map.h"
#include "acquire/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using orv3d::core::Frame;

// The main thread keeps one reference to each shared object for the whole test. Every thread adds
// its own before using an object and drops it afterwards, so the counts must be back at 1 once all
// threads have been joined.
TEST(AcquireThreads, OneFrameProfileAndRangeMapAreUsedOnSeveralThreadsAtOnce) {
    orv3d_error err{};
    Frame* frame = nullptr;
    ASSERT_EQ(orv3d_frame_new(64, 48, 2, &frame, &err), 0);
    std::vector<float> values(32, 1.5f);
    orv3d::core::Profile* profile = nullptr;
    ASSERT_EQ(orv3d_profile_new_from_memory(values.data(), 32, &profile, &err), 0);

    orv3d::core::RangeMap* map = nullptr;
    ASSERT_EQ(orv3d_range_map_new(16, 8, &map, &err), 0);
    for (int row = 0; row < 4; ++row) {
        orv3d::core::Profile* p = nullptr;
        ASSERT_EQ(orv3d_range_map_get_new_profile(map, &p, &err), 0);
        // Row r holds the value r at position 3, which lets the threads tell by the value that
        // they were given the right row.
        orv3d_profile_set_value(p, 3, static_cast<float>(row), &err);
        // Only this reference goes away. The map keeps the row, and the threads fetch it again by
        // its number.
        orv3d_profile_release(p, &err);
    }
    int32_t first_area[4] = {0, 2, 16, 8};
    Frame* first_view = nullptr;
    ASSERT_EQ(orv3d_frame_new_subframe(frame, first_area, &first_view, &err), 0);
    // The height is measured once on a single thread and serves as the reference for the views
    // made concurrently. Only the first element of the area varies there, from 0 to 7, so the
    // height must not change.
    const int view_height = orv3d_frame_get_height(first_view, &err);
    orv3d_frame_release(first_view, &err);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([frame, profile, map, view_height] {
            orv3d_error e{};
            for (int i = 0; i < 100; ++i) {
                // The main thread's reference is still held, so the count after sharing is at
                // least 2. A failed ASSERT returns from this lambda only: the thread ends early,
                // and the references it still holds then show up in the final counts.
                ASSERT_GT(orv3d_frame_share(frame, &e), 1);
                EXPECT_EQ(orv3d_frame_get_width(frame, &e), 64);
                int32_t area[4] = {i % 8, 2, 16, 8};
                Frame* view = nullptr;
                ASSERT_EQ(orv3d_frame_new_subframe(frame, area, &view, &e), 0);
                Frame* copy = nullptr;
                ASSERT_EQ(orv3d_frame_new_copy_from_frame(frame, &copy, &e), 0);
                // A frame of this thread's own beside the shared one.
                Frame* own = nullptr;
                ASSERT_EQ(orv3d_frame_new(8, 8, 1, &own, &e), 0);
                orv3d_frame_transpose(own, &e);
                EXPECT_EQ(orv3d_frame_get_height(view, &e), view_height);
                EXPECT_GE(orv3d_frame_release(own, &e), 0);
                EXPECT_GE(orv3d_frame_release(copy, &e), 0);
                EXPECT_GE(orv3d_frame_release(view, &e), 0);
                // How many references remain depends on what the other threads are doing, so the
                // result is only required not to be an error code, which would be negative.
                EXPECT_GE(orv3d_frame_release(frame, &e), 0);

                ASSERT_GT(orv3d_profile_share(profile, &e), 1);
                float v = 0;
                EXPECT_EQ(orv3d_profile_get_value(profile, i % 32, &v, &e), 0);
                EXPECT_EQ(v, 1.5f);
                EXPECT_GE(orv3d_profile_release(profile, &e), 0);

                ASSERT_GT(orv3d_range_map_share(map, &e), 1);
                orv3d::core::Profile* row = nullptr;
                ASSERT_EQ(orv3d_range_map_get_profile(map, i % 4, &row, &e), 0);
                EXPECT_EQ(orv3d_profile_get_value(row, 3, &v, &e), 0);
                // For i = 6 the row is 6 % 4 = 2 and the value read is 2.
                EXPECT_EQ(v, static_cast<float>(i % 4));
                // Four rows were taken from the map, and both the count and the height of the
                // frame follow those, not the 8 given when it was made.
                EXPECT_EQ(orv3d_range_map_count_profiles(map, &e), 4);
                Frame* rows = nullptr;
                ASSERT_EQ(orv3d_range_map_get_frame(map, &rows, &e), 0);
                EXPECT_EQ(orv3d_frame_get_height(rows, &e), 4);
                EXPECT_GE(orv3d_frame_release(rows, &e), 0);
                EXPECT_GE(orv3d_profile_release(row, &e), 0);
                EXPECT_GE(orv3d_range_map_release(map, &e), 0);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(orv3d_frame_refcount(frame, &err), 1);
    EXPECT_EQ(orv3d_profile_refcount(profile, &err), 1);
    EXPECT_EQ(orv3d_range_map_refcount(map, &err), 1);
    EXPECT_GE(orv3d_range_map_release(map, &err), 0);
    EXPECT_EQ(orv3d_frame_release(frame, &err), 0);
    EXPECT_EQ(orv3d_profile_release(profile, &err), 0);
}

// Three threads post 50 tasks each to two workers, so posters regularly find no idle worker. They
// pass 1 for wait and therefore block until one is free instead of getting -47.
TEST(AcquireThreads, SeveralThreadsPostToOnePool) {
    orv3d_error err{};
    orv3d::core::ThreadPool* pool = nullptr;
    ASSERT_EQ(orv3d_threadpool_new(2, &pool, "cc", &err), 0);
    std::atomic<int> ran{0};
    std::atomic<int> sequential{0};
    // The tasks are plain function pointers, so their lambdas cannot capture anything and reach
    // both counters through this struct. It has to outlive the last task, which the wait below
    // ensures.
    struct Counters {
        std::atomic<int>* ran;
        std::atomic<int>* sequential;
    } counters{&ran, &sequential};
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back([pool, &counters] {
            orv3d_error e{};
            for (int i = 0; i < 50; ++i) {
                EXPECT_EQ(orv3d_threadpool_post_sequential(
                              pool, [](void* c) { ++*static_cast<Counters*>(c)->ran; }, &counters,
                              [](void* c) { ++*static_cast<Counters*>(c)->sequential; }, &counters,
                              1, &e),
                          0);
            }
        });
    for (auto& t : posters)
        t.join();
    // With the posters joined nothing new can arrive, so an idle pool means that all 3 * 50 = 150
    // tasks have run both parts.
    EXPECT_EQ(orv3d_threadpool_wait(pool, &err), 0);
    EXPECT_EQ(ran, 150);
    EXPECT_EQ(sequential, 150);
    EXPECT_EQ(orv3d_threadpool_delete(&pool, &err), 0);
}

// The calls without objects: camera synchronisation and lens distortion, whose look-up table is
// read once per process by whichever thread asks first.
TEST(AcquireThreads, CallsWithoutObjectsRunOnSeveralThreadsAtOnce) {
    const int64_t timestamps[3] = {5000, 8000, 5010};
    int32_t expected_groups[3] = {};
    orv3d_error err{};
    // Taken on one thread as the reference for the others. Camera 1 gives 8000 / 2 + 1000 = 5000,
    // equal to camera 0, while camera 2 is named in no condition.
    const int sync = orv3d_camera_sync(timestamps, 3, "t0=t1/2:50+1000", expected_groups, &err);
    LensRecord radial{};
    radial.model = 1;
    radial.params[0] = 1e-7f;
    radial.params[1] = 320.0f;
    radial.params[2] = 240.0f;
    const float point[2] = {100.0f, 50.0f};
    float expected_point[2] = {};
    ASSERT_EQ(orv3d_lens_distortion_undistort(&radial, point, expected_point, &err), 0);

    // Both vectors have their full size before the threads start, and thread t writes only element
    // t, so no lock is needed. The 99 stands out if a thread never stored its result.
    std::vector<int> table_results(4, 99);
    std::vector<std::string> table_texts(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            orv3d_error e{};
            LensRecord table{};
            table.model = 5;
            float out[2] = {};
            // Called before the loop, so that the threads can meet at the first read of the table.
            // Success is not required, only that all of them get the same code and text.
            table_results[t] = orv3d_lens_distortion_undistort(&table, point, out, &e);
            table_texts[t] = e.message;
            for (int i = 0; i < 100; ++i) {
                int32_t groups[3] = {};
                EXPECT_EQ(orv3d_camera_sync(timestamps, 3, "t0=t1/2:50+1000", groups, &e), sync);
                if (sync == 0)
                    EXPECT_EQ(std::memcmp(groups, expected_groups, sizeof groups), 0);
                ASSERT_EQ(orv3d_lens_distortion_undistort(&radial, point, out, &e), 0);
                // Compared exactly, without a tolerance: the same input has to give the same bits
                // on every thread.
                EXPECT_EQ(out[0], expected_point[0]);
                EXPECT_EQ(out[1], expected_point[1]);
            }
        });
    for (auto& t : threads)
        t.join();
    for (int t = 1; t < 4; ++t) {
        EXPECT_EQ(table_results[t], table_results[0]);
        EXPECT_EQ(table_texts[t], table_texts[0]);
    }
}

} // namespace
