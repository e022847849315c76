#pragma once
// The base of every reference-counted handle class of the 3D libraries (acquire, the peak finder,
// the 3D camera interface): a virtual destructor as its only virtual operation and an int32 count
// that starts at 1 and changes atomically.
//
// Threads: addReference and dropReference may run on several threads at once.
#include <atomic>
#include <cstdint>
#include <typeinfo>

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

// Holds one reference inside library code and drops it on scope exit unless detached.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* object) noexcept : object_(object) {}
    Ref(Ref&& other) noexcept : object_(other.detach()) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = other.detach();
        }
        return *this;
    }
    ~Ref() { reset(); }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    T* detach() noexcept {
        T* o = object_;
        object_ = nullptr;
        return o;
    }
    void reset() noexcept {
        if (object_ != nullptr)
            detach()->dropReference();
    }

private:
    T* object_ = nullptr;
};

// Tests that `handle` is a RefCount object whose run-time class is exactly T.
template <class T>
bool IsExactly(const void* handle) noexcept {
    if (handle == nullptr)
        return false;
    try {
        const auto* object = static_cast<const RefCount*>(handle);
        return typeid(*object) == typeid(T);
    } catch (...) {
        return false;
    }
}

} // namespace orv3d
