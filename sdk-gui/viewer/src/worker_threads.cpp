// Worker threads: ended ones joined when the next starts, all joined at the end.
#include "worker_threads.h"

namespace vzviewer {

// Joining here, before the members go, matters twice over: destroying a std::thread that is still
// joinable ends the program, and a running thread still needs the mutex.
WorkerThreads::~WorkerThreads() {
    joinAll();
}

void WorkerThreads::start(std::function<void()> work) {
    joinEnded();
    std::lock_guard lock(mutex_);
    Worker& worker = workers_.emplace_back();
    // The captured reference stays good because std::list never moves its nodes, not even when
    // joinAll() splices them away.
    worker.thread = std::thread([this, &worker, work = std::move(work)] {
        work();
        std::lock_guard ended(mutex_);
        worker.ended = true;
    });
}

void WorkerThreads::joinEnded() {
    std::list<Worker> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            // Taken before the splice, after which the node's successor is in the other list.
            auto next = std::next(it);
            if (it->ended)
                ended.splice(ended.end(), workers_, it);
            it = next;
        }
    }
    for (Worker& w : ended)
        w.thread.join();
}

void WorkerThreads::joinAll() {
    std::list<Worker> all;
    {
        std::lock_guard lock(mutex_);
        all.splice(all.end(), workers_);
    }
    // Joined with the mutex released, since each thread takes it to set its flag before it can
    // finish.
    for (Worker& w : all)
        w.thread.join();
}

} // namespace vzviewer
