#pragma once
// wxThreadQueue: a bounded FIFO between one producer and one consumer thread. Post waits while
// the queue is full, Receive while it is empty; a stored item is a copy (handles share).
//
// Threads: every operation may run on any thread. A queue whose lock or conditions fail answers
// as broken: 1 from Post, Receive and Clear, true from IsEmpty and IsFull, so that it is never
// received from and never posted to.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <system_error>

namespace vz3dsuite {

template <class T>
class wxThreadQueue {
public:
    explicit wxThreadQueue(std::size_t capacity) : capacity_(capacity) {}
    wxThreadQueue(const wxThreadQueue&) = delete;
    wxThreadQueue& operator=(const wxThreadQueue&) = delete;
    ~wxThreadQueue() { items_.clear(); }

    int Post(const T& item) {
        try {
            std::unique_lock lock(mutex_);
            notFull_.wait(lock, [&] { return items_.size() < capacity_; });
            items_.push_back(item);
            notEmpty_.notify_one();
            return 0;
        } catch (const std::system_error&) {
            return 1;
        }
    }
    int Receive(T& item) {
        try {
            std::unique_lock lock(mutex_);
            notEmpty_.wait(lock, [&] { return !items_.empty(); });
            item = items_.front();
            items_.pop_front();
            notFull_.notify_one();
            return 0;
        } catch (const std::system_error&) {
            return 1;
        }
    }
    int Clear() {
        try {
            std::lock_guard lock(mutex_);
            items_.clear();
            notFull_.notify_one();
            return 0;
        } catch (const std::system_error&) {
            return 1;
        }
    }
    bool IsEmpty() const { return Count(0); }
    bool IsFull() const { return Count(capacity_); }

private:
    // true when the count equals `n`, or when the lock cannot be taken.
    bool Count(std::size_t n) const {
        try {
            std::lock_guard lock(mutex_);
            return items_.size() == n;
        } catch (const std::system_error&) {
            return true;
        }
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable notFull_, notEmpty_;
    std::deque<T> items_;
};

} // namespace vz3dsuite
