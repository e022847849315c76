// The shared workers: every task runs once whatever the thread count, the lowest failing task's
// exception comes back after all tasks ended, and callers on several threads do not mix.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "codecs/workers.h"

TEST(CodecWorkers, EveryTaskRunsOnceAtEveryThreadCount) {
    for (int threads : {0, 1, 2, 4, 16, 40})
        for (int count : {0, 1, 3, 64}) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            codecs::parallelFor(count, threads,
                                [&](int i) { ++runs[static_cast<std::size_t>(i)]; });
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1)
                    << "task " << i << " of " << count << " on " << threads << " threads";
        }
}

TEST(CodecWorkers, LowestFailingTaskIsRethrownAfterAllEnded) {
    for (int threads : {1, 4}) {
        std::atomic<int> ended{0};
        try {
            codecs::parallelFor(32, threads, [&](int i) {
                ++ended;
                if (i == 9 || i == 5 || i == 30)
                    throw std::runtime_error(std::to_string(i));
            });
            ADD_FAILURE() << "no exception on " << threads << " threads";
        } catch (const std::runtime_error& e) {
            // On one thread the first failure ends the loop, as a plain loop would.
            EXPECT_EQ(std::string(e.what()), "5");
            if (threads > 1) {
                EXPECT_EQ(ended.load(), 32);
            }
        }
    }
}

TEST(CodecWorkers, CallersOnSeveralThreadsGetTheirOwnTasks) {
    std::vector<std::thread> callers;
    std::vector<long> sums(6, 0);
    for (int c = 0; c < 6; ++c)
        callers.emplace_back([c, &sums] {
            for (int round = 0; round < 20; ++round) {
                std::atomic<long> sum{0};
                codecs::parallelFor(50, 4, [&](int i) { sum += (c + 1) * 1000 + i; });
                if (sum != 50L * (c + 1) * 1000 + 49 * 50 / 2)
                    return;
                sums[static_cast<std::size_t>(c)] = sum;
            }
        });
    for (std::thread& t : callers)
        t.join();
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(sums[static_cast<std::size_t>(c)], 50L * (c + 1) * 1000 + 49 * 50 / 2);
}
