#pragma once
// The finder's one worker thread: on request it runs the box search and then the serial device
// server search into a fresh list and hands the list over, with the networks searched. Find() may
// be called from any thread; the destructor stops the worker (after a search that is under way).
#include "boxfinder/box_entry.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace klxfinder {

struct SearchResult {
    boxfinder::BoxList boxes;
    std::vector<boxfinder::SearchPath> searched; // the ways out a query went by
};

class DiscoveryWorker {
public:
    // `done` runs on the worker thread with what the search found.
    DiscoveryWorker(boxfinder::BoxNetwork network, std::function<void(SearchResult)> done);
    ~DiscoveryWorker();
    DiscoveryWorker(const DiscoveryWorker&) = delete;
    DiscoveryWorker& operator=(const DiscoveryWorker&) = delete;

    // Starts a search with this SNMP community; a request during a search runs after it.
    void Find(std::string community);

private:
    void run();

    const boxfinder::BoxNetwork network_;
    const std::function<void(SearchResult)> done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool find_ = false;
    bool stop_ = false;
    std::string community_;
    std::thread thread_;
};

} // namespace klxfinder
