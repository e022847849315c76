// The worker's loop: waits for a request, runs both searches into a fresh list with the latest
// community, and hands the list and the networks searched to the caller's callback.
#include "klxfinder/discovery_worker.h"

#include "boxfinder/discovery.h"
#include "platform/clock.h"

namespace klxfinder {

DiscoveryWorker::DiscoveryWorker(boxfinder::BoxNetwork network,
                                 std::function<void(SearchResult)> done)
    : network_(std::move(network)), done_(std::move(done)) {
    thread_ = std::thread([this] { run(); });
}

DiscoveryWorker::~DiscoveryWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void DiscoveryWorker::Find(std::string community) {
    {
        std::lock_guard lock(mutex_);
        community_ = std::move(community);
        find_ = true;
    }
    wake_.notify_all();
}

void DiscoveryWorker::run() {
    for (;;) {
        std::string community;
        {
            std::unique_lock lock(mutex_);
            // Polls at least every 100 ms, as a flag-driven worker would.
            while (!stop_ && !find_)
                platform::clock::wait_for(lock, wake_, 100, [this] { return stop_ || find_; });
            if (stop_)
                return;
            find_ = false;
            community = community_;
        }
        SearchResult result;
        result.searched = boxfinder::DiscoverAll(&result.boxes, network_, community);
        done_(std::move(result));
    }
}

} // namespace klxfinder
