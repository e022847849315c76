// The threads of the blocking camera calls: each call runs on a thread of its own; a thread that
// has ended is joined when the next one starts, and every one is joined by joinAll() and the
// destructor, so that none outlives what its call touches.
#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace vzviewer {

class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void start(std::function<void()> work);
    // Waits for every thread started so far.
    void joinAll();

private:
    struct Worker {
        std::thread thread;
        bool ended = false;
    };
    void joinEnded();

    std::mutex mutex_;
    std::list<Worker> workers_;
};

} // namespace vzviewer
