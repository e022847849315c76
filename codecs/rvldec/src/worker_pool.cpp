#include "worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace Velzora::RVL {
namespace {

std::atomic<int> chosenThreads{0};

} // namespace

int decodeThreads() {
    const int n = chosenThreads.load(std::memory_order_relaxed);
    if (n >= 1) {
        return n;
    }
    // The processors the calling thread may run on: a decode on a thread pinned to one core
    // stays on that thread instead of sharing the core with helpers.
    cpu_set_t allowed;
    int cores = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        cores = CPU_COUNT(&allowed);
    }
    if (cores < 1) {
        cores = static_cast<int>(std::thread::hardware_concurrency());
    }
    return std::clamp(cores, 1, 4);
}

void setDecodeThreads(int n) {
    chosenThreads.store(n < 1 ? 0 : n, std::memory_order_relaxed);
}

} // namespace Velzora::RVL
