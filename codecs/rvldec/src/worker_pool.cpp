#include "worker_pool.h"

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
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 4u));
}

void setDecodeThreads(int n) {
    chosenThreads.store(n < 1 ? 0 : n, std::memory_order_relaxed);
}

} // namespace Velzora::RVL
