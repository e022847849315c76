// The player's lock: unnamed, initially free, waited on without a time-out. The owning thread
// may take it again (the layer's sinks run on the thread that writes a feature under it).
#pragma once

#include <mutex>

namespace tavrin {

class Mutex {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    // For std::lock_guard and friends.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

} // namespace tavrin
