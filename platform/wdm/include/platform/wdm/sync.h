#pragma once
// Kernel synchronisation for the driver host: spin locks, counting semaphores with a limit,
// events, waits on any of several objects and the remove lock. Every timed wait runs on
// platform::clock, so tests on the virtual clock never wait for real seconds.
//
// All calls may run on several threads at once. Semaphores and events share one dispatcher lock
// (as kernel dispatcher objects do), so a wait on any of several objects sees one consistent
// state; the lock is held only for the short state changes, never across a caller's work.
#include "platform/export.h"
#include "platform/wdm/ntstatus.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

namespace platform::wdm {

constexpr uint64_t kInfinite = UINT64_MAX;

// Guards state touched at dispatch level; never held across a wait.
class SpinLock {
public:
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }
    bool try_lock() { return m_.try_lock(); }

private:
    std::mutex m_;
};

class VZ_EXPORT DispatcherObject {
public:
    virtual ~DispatcherObject() = default;

protected:
    friend VZ_EXPORT NTSTATUS wait_any(std::span<DispatcherObject* const> objects,
                                       uint64_t timeout_ms);
    // Both run under the dispatcher lock.
    virtual bool signalled_locked() const = 0;
    virtual void satisfy_locked() = 0;
    static void notify_waiters_locked();
};

class VZ_EXPORT Semaphore : public DispatcherObject {
public:
    explicit Semaphore(int32_t count = 0, int32_t limit = 1) : count_(count), limit_(limit) {}
    void initialize(int32_t count, int32_t limit);
    // Adds `n`; a release that would pass the limit changes nothing and returns false.
    bool release(int32_t n = 1);
    int32_t read_state() const;
    // STATUS_SUCCESS when a count was taken, STATUS_TIMEOUT when the time ran out.
    NTSTATUS wait(uint64_t timeout_ms);

protected:
    bool signalled_locked() const override { return count_ > 0; }
    void satisfy_locked() override { --count_; }

private:
    int32_t count_;
    int32_t limit_;
};

// A notification event stays set until cleared; a synchronization event clears when one wait
// is satisfied. An event may be set with a time (set_at): a wait sees it only from that time on,
// so a completion that a device reports for a later moment is a time-out for a shorter wait.
class VZ_EXPORT Event : public DispatcherObject {
public:
    enum class Type { Notification, Synchronization };
    explicit Event(Type type = Type::Notification, bool set = false)
        : type_(type), set_(set), due_ms_(0) {}
    void set();
    void set_at(uint64_t due_ms);
    void clear();
    bool is_set() const;
    NTSTATUS wait(uint64_t timeout_ms);

protected:
    bool signalled_locked() const override;
    void satisfy_locked() override;

private:
    Type type_;
    bool set_;
    uint64_t due_ms_;
};

// Waits until one of `objects` is signalled and satisfies it: STATUS_WAIT_0 + its index, or
// STATUS_TIMEOUT. Any number of objects.
VZ_EXPORT NTSTATUS wait_any(std::span<DispatcherObject* const> objects, uint64_t timeout_ms);

// Lets removal wait for the requests in flight: the count starts at 1 (the owner's own hold).
class VZ_EXPORT RemoveLock {
public:
    // STATUS_DELETE_PENDING once removal has begun.
    NTSTATUS acquire();
    void release();
    // Refuses new holders, gives back the initial hold and waits until every holder is gone.
    void release_and_wait();
    int32_t count() const;

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    int32_t count_ = 1;
    bool removing_ = false;
};

} // namespace platform::wdm
