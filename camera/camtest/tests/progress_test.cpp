// camtest's progress lines on the virtual clock: a call that keeps running is told every few
// seconds with the time so far, one that ends first is not told at all.
#include "progress.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The lines told, and a wait for the n-th one in real time (the bound only ends a failing test).
struct Told {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> lines;

    void add(const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
        arrived.notify_all();
    }
    bool wait_for_lines(size_t n) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return lines.size() >= n; });
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// A call that the camera keeps busy: it ends only once three lines were told, while nothing but
// the reporter moves the virtual clock, as a call waiting on a slow line in real time does.
TEST(CamtestProgress, ALongCallIsToldEveryFiveSecondsWithTheTimeSoFar) {
    platform::clock::VirtualClockScope clock{1000};
    Told told;
    bool all_came = false;
    const int result = camtest::run_with_progress(
        "LUT.SaveEeprom",
        [&] {
            all_came = told.wait_for_lines(3);
            return 32;
        },
        [&](const std::string& line) { told.add(line); });
    EXPECT_TRUE(all_came);
    EXPECT_EQ(result, 32);
    EXPECT_EQ(told.all(), (std::vector<std::string>{
                              "camtest: LUT.SaveEeprom is still running (5 s so far)",
                              "camtest: LUT.SaveEeprom is still running (10 s so far)",
                              "camtest: LUT.SaveEeprom is still running (15 s so far)",
                          }));
}

// Calls that end before the first line is due, at once or after seconds of their own waits on
// the clock, are not told.
TEST(CamtestProgress, ACallThatEndsWithinFiveSecondsIsNotTold) {
    for (const uint64_t takes_ms : {uint64_t{0}, uint64_t{1200}, camtest::kProgressEveryMs - 1}) {
        SCOPED_TRACE(takes_ms);
        // A long grace: only a call still running that long would let the clock jump.
        platform::clock::VirtualClockScope clock{0, std::chrono::seconds(2)};
        Told told;
        const int result = camtest::run_with_progress(
            "ExposureTime",
            [&] {
                platform::clock::sleep_ms(takes_ms);
                return -994;
            },
            [&](const std::string& line) { told.add(line); });
        EXPECT_EQ(result, -994);
        EXPECT_TRUE(told.all().empty()) << told.all().front();
    }
}

} // namespace
