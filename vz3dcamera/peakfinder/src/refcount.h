#pragma once
// The reference-count base of the library's handle class: a virtual destructor as its only
// virtual operation and an int32 count that starts at 1 and changes atomically. It mirrors the
// base of the 3D surface library's own handle classes, which that library does not publish.
#include <atomic>
#include <cstdint>

namespace orv3d {

class RefCount {
public:
    RefCount() = default;
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;
    virtual ~RefCount() = default;

    // Adds a reference; returns the new count.
    int32_t addReference() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Drops a reference; the drop that reaches 0 deletes the object. Returns the new count.
    int32_t dropReference() noexcept {
        const int32_t n = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0)
            delete this;
        return n;
    }
    int32_t referenceCount() const noexcept { return count_.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> count_{1}; // the creator holds the first reference
};

} // namespace orv3d
