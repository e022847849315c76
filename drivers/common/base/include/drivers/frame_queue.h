#pragma once
// The bounded first-in first-out queue through which an SDK's acquisition thread hands frames to
// the client's thread: one mutex, a not-empty and a not-full condition. The entry is whatever the
// user queues: the driver plug-ins queue frames that own a reference (released when the entry is
// destroyed), the frame-grabber layer plain pixel addresses.
//
// Every call may run on any thread. Entries still queued when the queue goes are destroyed with
// it. Time-outs run on the platform clock.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/clock.h"

namespace orv3d::driver {

template <class Entry>
class FrameQueue {
public:
    explicit FrameQueue(uint64_t capacity) : capacity_(capacity) {}
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Appends the entry; waits without limit while the queue is full.
    void push(Entry entry) {
        std::unique_lock<std::mutex> lock(lock_);
        notFull_.wait(lock, [&] { return items_.size() < capacity_; });
        append(std::move(entry));
    }

    // Appends the entry unless the queue stays full for `timeout_ms`; false then, and the entry is
    // left to the caller untouched.
    bool pushFor(Entry& entry, int32_t timeout_ms) {
        std::unique_lock<std::mutex> lock(lock_);
        const uint64_t ms = timeout_ms > 0 ? static_cast<uint64_t>(timeout_ms) : 0;
        if (!platform::clock::wait_for(lock, notFull_, ms,
                                       [&] { return items_.size() < capacity_; }))
            return false;
        append(std::move(entry));
        return true;
    }

    // Takes the oldest entry; waits without limit while the queue is empty.
    Entry pop() {
        std::unique_lock<std::mutex> lock(lock_);
        notEmpty_.wait(lock, [&] { return !items_.empty(); });
        return takeFront();
    }

    // Takes the oldest entry, or nothing at once when the queue is empty.
    std::optional<Entry> tryPop() {
        std::lock_guard<std::mutex> lock(lock_);
        if (items_.empty())
            return std::nullopt;
        return takeFront();
    }

    // Waits up to `timeout_ms` (negative: no limit) until an entry is queued; true when one is.
    // Takes nothing from the queue.
    bool waitNotEmpty(int32_t timeout_ms) {
        std::unique_lock<std::mutex> lock(lock_);
        return waitNotEmptyLocked(lock, timeout_ms);
    }

    // Takes queued entries, and those that arrive meanwhile, handing each to `discard`, until the
    // queue has stayed empty for `timeout_ms`.
    template <class Discard>
    void drain(int32_t timeout_ms, Discard&& discard) {
        for (;;) {
            std::optional<Entry> entry;
            {
                // The entry is taken under the same lock that saw it, so that another consumer
                // cannot leave this one waiting on an empty queue.
                std::unique_lock<std::mutex> lock(lock_);
                if (!waitNotEmptyLocked(lock, timeout_ms))
                    return;
                entry.emplace(takeFront());
            }
            discard(std::move(*entry));
        }
    }
    // drain that simply destroys the entries.
    void drain(int32_t timeout_ms) {
        drain(timeout_ms, [](Entry&&) {});
    }

    size_t size() const {
        std::lock_guard<std::mutex> lock(lock_);
        return items_.size();
    }
    uint64_t capacity() const { return capacity_; }

private:
    void append(Entry&& entry) {
        items_.push_back(std::move(entry));
        notEmpty_.notify_one();
    }

    Entry takeFront() {
        Entry entry = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return entry;
    }

    bool waitNotEmptyLocked(std::unique_lock<std::mutex>& lock, int32_t timeout_ms) {
        auto ready = [&] { return !items_.empty(); };
        if (timeout_ms < 0) {
            notEmpty_.wait(lock, ready);
            return true;
        }
        // One deadline for the whole wait, however often the condition wakes.
        return platform::clock::wait_for(lock, notEmpty_, static_cast<uint64_t>(timeout_ms), ready);
    }

    mutable std::mutex lock_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<Entry> items_;
    const uint64_t capacity_;
};

} // namespace orv3d::driver
