/*
 * Passes frame pointers from producers to consumers in order of arrival, holding at most capacity_
 * of them. One mutex guards the items; a push waits on notFull_ and signals notEmpty_, while pop
 * and drain do the reverse. A queued frame's reference travels with the pointer: pop hands it to
 * the caller, and only drain releases it here.
 */
#include "drivers/frame_queue.h"

#include "platform/clock.h"

namespace orv3d::driver {

FrameQueue::FrameQueue(uint64_t capacity) : capacity_(capacity) {}

void FrameQueue::push(orv3d::core::Frame* frame) {
    std::unique_lock<std::mutex> lock(lock_);
    notFull_.wait(lock, [&] { return items_.size() < capacity_; });
    items_.push_back(frame);
    notEmpty_.notify_one();
}

bool FrameQueue::pushFor(orv3d::core::Frame* frame, int32_t timeout_ms) {
    std::unique_lock<std::mutex> lock(lock_);
    // Zero and negative time-outs both mean one look without waiting. When the result is false the
    // frame was not queued and stays with the caller.
    const uint64_t ms = timeout_ms > 0 ? static_cast<uint64_t>(timeout_ms) : 0;
    if (!platform::clock::wait_for(lock, notFull_, ms, [&] { return items_.size() < capacity_; }))
        return false;
    items_.push_back(frame);
    notEmpty_.notify_one();
    return true;
}

orv3d::core::Frame* FrameQueue::pop() {
    std::unique_lock<std::mutex> lock(lock_);
    notEmpty_.wait(lock, [&] { return !items_.empty(); });
    orv3d::core::Frame* frame = items_.front();
    items_.pop_front();
    notFull_.notify_one();
    return frame;
}

bool FrameQueue::waitNotEmptyLocked(std::unique_lock<std::mutex>& lock, int32_t timeout_ms) {
    auto ready = [&] { return !items_.empty(); };
    // A negative time-out waits without limit, so this branch can only return true.
    if (timeout_ms < 0) {
        notEmpty_.wait(lock, ready);
        return true;
    }
    return platform::clock::wait_for(lock, notEmpty_, static_cast<uint64_t>(timeout_ms), ready);
}

// The lock is dropped on return, so with several consumers the frame seen here may be gone before
// the caller's pop, which would then block.
bool FrameQueue::waitNotEmpty(int32_t timeout_ms) {
    std::unique_lock<std::mutex> lock(lock_);
    return waitNotEmptyLocked(lock, timeout_ms);
}

// The time-out starts afresh for each frame: the drain ends once the queue has stayed empty for
// timeout_ms, which also catches frames pushed meanwhile. A negative value would never end the
// loop.
void FrameQueue::drain(int32_t timeout_ms) {
    for (;;) {
        orv3d::core::Frame* frame = nullptr;
        {
            // The frame is taken under the same lock that saw it, so another consumer cannot
            // leave this one waiting on an empty queue.
            std::unique_lock<std::mutex> lock(lock_);
            if (!waitNotEmptyLocked(lock, timeout_ms))
                return;
            frame = items_.front();
            items_.pop_front();
            notFull_.notify_one();
        }
        // Released outside the lock, because a last release can run a buffer's release callback
        // and producers should not wait for that.
        orv3d_frame_release(frame, nullptr);
    }
}

size_t FrameQueue::size() const {
    std::lock_guard<std::mutex> lock(lock_);
    return items_.size();
}

} // namespace orv3d::driver
