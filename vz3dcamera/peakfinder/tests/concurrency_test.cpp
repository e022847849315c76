// The threading contract of vzxpeakfinder.h: one finder decodes frames on several threads at
// once, and finders of different threads are independent. Meant to run under ThreadSanitizer
// as well.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "decoder_support.h"
#include "test_support.h"

namespace {

namespace f3d = simulators::frames3d;
using peakfinder_test::Decode;
using peakfinder_test::FrameHolder;
using peakfinder_test::kUntouched;
using peakfinder_test::Routine;

// The expected values come from one single-threaded decode per routine. After that, four threads
// repeat the same decodes and compare element by element, so a result disturbed by another thread
// shows up as a plain inequality.
TEST(PeakFinderThreads, OneFinderDecodesOnSeveralThreadsAtOnce) {
    f3d::Setting s;
    s.model = 2; // F4
    s.mode = 2;
    s.datatype = 16;
    s.resolution = 1;
    s.peaks = 2;
    s.points = 37;
    s.image_lines = 6;
    f3d::Frame generated = f3d::MakeFrame(s, f3d::MakePoints(s, 99u));
    FrameHolder frame(generated);
    const VzxPeakFinderConfig config = f3d::ConfigOf(s);
    orv3d_vzx_peak_finder* shared = nullptr;
    orv3d_error err{};
    ASSERT_EQ(orv3d_vzx_peak_finder_new_with_parameters(&config, &shared, &err), 0) << err.message;

    const Routine routines[] = {Routine::Profile, Routine::Quality, Routine::Width};
    std::vector<std::vector<float>> expected;
    for (Routine r : routines) {
        // Each call decodes peak 1, the second one, into the vector just appended. The buffer
        // starts at kUntouched, so a point the decoder skipped would stay visible in the
        // reference.
        expected.emplace_back(static_cast<size_t>(s.points), kUntouched);
        ASSERT_EQ(Decode(r, shared, frame.get(), 0, expected.back(), s.points, 1, &err), 0)
            << err.message;
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            orv3d_error e{};
            // Every other thread also has a finder of its own.
            orv3d_vzx_peak_finder* own = nullptr;
            // Odd threads decode with their own finder and even ones with the shared one. An
            // ASSERT in the lambda returns from that thread's function only, so the joins below
            // still run.
            if (t % 2)
                ASSERT_EQ(orv3d_vzx_peak_finder_new_with_parameters(&config, &own, &e), 0);
            orv3d_vzx_peak_finder* finder = own ? own : shared;
            for (int i = 0; i < 60; ++i) {
                // All four threads change the shared count, even those decoding with their own
                // finder. The creator's reference lasts until after the joins, so a share must
                // give at least 2 and a release must leave at least 1.
                ASSERT_GT(orv3d_vzx_peak_finder_share(shared, &e), 1);
                const size_t k = static_cast<size_t>(i) % 3;
                std::vector<float> out(static_cast<size_t>(s.points), kUntouched);
                ASSERT_EQ(Decode(routines[k], finder, frame.get(), 0, out, s.points, 1, &e), 0);
                EXPECT_EQ(out, expected[k]);
                EXPECT_GE(orv3d_vzx_peak_finder_release(shared), 1);
            }
            if (own)
                orv3d_vzx_peak_finder_release(own);
        });
    for (auto& t : threads)
        t.join();
    // The creator's reference goes last: dropping it before the joins could delete the finder
    // while a thread still decodes with it.
    orv3d_vzx_peak_finder_release(shared);
}

} // namespace
