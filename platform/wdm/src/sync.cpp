// Semaphores, events, waits on any of several objects and the remove lock, all under one
// dispatcher mutex with their timed waits on platform::clock.
#include "platform/wdm/sync.h"

#include "platform/clock.h"

#include <algorithm>

namespace platform::wdm {
namespace {

// Implements waiting for semaphores and events through one function, wait_any, which tests
// signalled_locked on each object and calls satisfy_locked on the one it picks. Both kinds of
// object share this mutex and one condition variable, so a change to an object and the test of
// several objects cannot interleave. Each change that can signal an object ends in
// notify_waiters_locked. RemoveLock stands apart, with its own mutex, condition variable and count
// of holders.
std::mutex& dispatcher_mutex() {
    static std::mutex m;
    return m;
}

std::condition_variable& dispatcher_cv() {
    static std::condition_variable cv;
    return cv;
}

} // namespace

// Wakes every waiter because the condition variable is shared: notify_one could pick a thread that
// waits on a different object, and the right one would sleep on.
void DispatcherObject::notify_waiters_locked() {
    dispatcher_cv().notify_all();
}

void Semaphore::initialize(int32_t count, int32_t limit) {
    std::lock_guard lock(dispatcher_mutex());
    count_ = count;
    limit_ = limit;
    notify_waiters_locked();
}

bool Semaphore::release(int32_t n) {
    std::lock_guard lock(dispatcher_mutex());
    // Subtracting from the limit avoids overflow in count_ + n. With count 2, limit 2 and n 1, 2 >
    // 1 refuses the release and leaves the count alone.
    if (n <= 0 || count_ > limit_ - n)
        return false;
    count_ += n;
    notify_waiters_locked();
    return true;
}

int32_t Semaphore::read_state() const {
    std::lock_guard lock(dispatcher_mutex());
    return count_;
}

NTSTATUS Semaphore::wait(uint64_t timeout_ms) {
    DispatcherObject* self = this;
    return wait_any(std::span(&self, 1), timeout_ms);
}

void Event::set() {
    std::lock_guard lock(dispatcher_mutex());
    set_ = true;
    due_ms_ = 0;
    notify_waiters_locked();
}

void Event::set_at(uint64_t due_ms) {
    std::lock_guard lock(dispatcher_mutex());
    set_ = true;
    due_ms_ = due_ms;
    notify_waiters_locked();
}

void Event::clear() {
    std::lock_guard lock(dispatcher_mutex());
    set_ = false;
}

bool Event::is_set() const {
    std::lock_guard lock(dispatcher_mutex());
    return signalled_locked();
}

// An event given a future due time reads as not set until the clock reaches it.
bool Event::signalled_locked() const {
    return set_ && due_ms_ <= clock::now_ms();
}

void Event::satisfy_locked() {
    if (type_ == Type::Synchronization)
        set_ = false;
}

NTSTATUS Event::wait(uint64_t timeout_ms) {
    // An event set for a later moment: the wait ends at that moment or at its own deadline,
    // whichever comes first, without anyone having to notify it.
    const uint64_t start = clock::now_ms();
    const uint64_t deadline = timeout_ms == kInfinite ? kInfinite : start + timeout_ms;
    {
        std::unique_lock lock(dispatcher_mutex());
        if (set_ && due_ms_ > start) {
            const uint64_t until = std::min(due_ms_, deadline);
            lock.unlock();
            clock::sleep_ms(until - start);
            lock.lock();
            // due_ms_ is read again because set() or set_at() may have run during the sleep, when
            // the mutex was free. A due time equal to the deadline still counts as signalled.
            if (until >= deadline && due_ms_ > deadline)
                return STATUS_TIMEOUT;
        }
    }
    DispatcherObject* self = this;
    const uint64_t now = clock::now_ms();
    const uint64_t left = deadline == kInfinite ? kInfinite : (deadline > now ? deadline - now : 0);
    return wait_any(std::span(&self, 1), left);
}

NTSTATUS wait_any(std::span<DispatcherObject* const> objects, uint64_t timeout_ms) {
    std::unique_lock lock(dispatcher_mutex());
    size_t hit = objects.size();
    auto ready = [&] {
        // The lowest position wins when several objects are signalled; the others keep their
        // state.
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->signalled_locked()) {
                hit = i;
                return true;
            }
        return false;
    };
    bool got;
    if (timeout_ms == kInfinite) {
        dispatcher_cv().wait(lock, ready);
        got = true;
    } else {
        got = clock::wait_for(lock, dispatcher_cv(), timeout_ms, ready);
    }
    if (!got)
        return STATUS_TIMEOUT;
    objects[hit]->satisfy_locked();
    return STATUS_WAIT_0 + static_cast<NTSTATUS>(hit);
}

NTSTATUS RemoveLock::acquire() {
    std::lock_guard lock(m_);
    if (removing_)
        return STATUS_DELETE_PENDING;
    ++count_;
    return STATUS_SUCCESS;
}

void RemoveLock::release() {
    std::lock_guard lock(m_);
    if (--count_ == 0)
        cv_.notify_all();
}

// Gives up one hold of the caller's own, then blocks until the other holders have released.
// removing_ is set first, under the mutex, so no later acquire can raise the count again.
void RemoveLock::release_and_wait() {
    std::unique_lock lock(m_);
    removing_ = true;
    if (--count_ == 0)
        cv_.notify_all();
    cv_.wait(lock, [&] { return count_ <= 0; });
}

int32_t RemoveLock::count() const {
    std::lock_guard lock(m_);
    return count_;
}

} // namespace platform::wdm
