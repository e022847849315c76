#pragma once
// The bounded first-in first-out queue through which drivers with an acquisition thread hand
// frames to the client. Each queued entry owns one reference to its frame.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "acquire/frame.h"

namespace orv3d::driver {

class FrameQueue {
public:
    explicit FrameQueue(uint64_t capacity);
    // Frames still queued are not released here: drivers drain before they destroy.
    ~FrameQueue() = default;
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Appends the frame; blocks while the queue is full.
    void push(orv3d::core::Frame* frame);
    // Appends the frame unless the queue stays full for `timeout_ms`; false then, and the frame
    // still belongs to the caller.
    bool pushFor(orv3d::core::Frame* frame, int32_t timeout_ms);
    // Takes the oldest frame (the caller owns its reference); blocks while the queue is empty.
    orv3d::core::Frame* pop();
    // Waits up to `timeout_ms` (negative: no limit) for a frame; true when one is queued.
    bool waitNotEmpty(int32_t timeout_ms);
    // Releases queued frames, and those that arrive meanwhile, until the queue has stayed empty
    // for `timeout_ms`.
    void drain(int32_t timeout_ms);

    size_t size() const;
    uint64_t capacity() const { return capacity_; }

private:
    bool waitNotEmptyLocked(std::unique_lock<std::mutex>& lock, int32_t timeout_ms);

    mutable std::mutex lock_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<orv3d::core::Frame*> items_;
    const uint64_t capacity_;
};

} // namespace orv3d::driver
