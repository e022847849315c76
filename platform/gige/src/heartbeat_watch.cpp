// A camera found lost by its silence over its heartbeat time-out (see heartbeat_watch.h).
#include "heartbeat_watch.h"

#include <algorithm>
#include <chrono>

namespace platform::gige::detail {

namespace {
// How long the camera may have answered nothing before the watch asks it: short beside every
// heartbeat time-out, so that a silence is seen to begin within this much of its true start.
constexpr std::uint64_t kQuietBeforeBeatMs = 100;
} // namespace

// An id that is not pending is ignored, so ending the same exchange twice changes nothing.
void SilenceRule::end(std::uint64_t id, bool answered, std::uint64_t now) {
    const auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    // Taken before last_answer_ moves. Begun at 1000 with another exchange answered at 1200, this
    // one's silence counts from 1200.
    const std::uint64_t start = std::max(it->second, last_answer_);
    pending_.erase(it);
    if (answered) {
        last_answer_ = std::max(last_answer_, now);
        // One answer clears every earlier failure; without one the earliest start is kept, so
        // failures from 1000 and 1300 leave 1000.
        unanswered_since_.reset();
    } else if (!unanswered_since_ || start < *unanswered_since_) {
        unanswered_since_ = start;
    }
}

// Exchanges still pending count too, so a loss shows before they end. With none pending and no
// failure since the last answer the result is empty: having asked nothing is not silence.
std::optional<std::uint64_t> SilenceRule::silent_since() const {
    std::optional<std::uint64_t> since = unanswered_since_;
    for (const auto& [id, start] : pending_) {
        const std::uint64_t from = std::max(start, last_answer_);
        if (!since || from < *since)
            since = from;
    }
    return since;
}

std::optional<std::uint64_t> SilenceRule::lost_at() const {
    const std::optional<std::uint64_t> since = silent_since();
    if (!since)
        return std::nullopt;
    // Silent since 1200 with a time-out of 3000 gives 4200; an answer in between moves or clears
    // this.
    return *since + timeout_ms_;
}

std::uint64_t HeartbeatWatch::now() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

HeartbeatWatch::HeartbeatWatch(std::uint32_t timeout_ms, std::function<Beat()> beat,
                               std::function<void()> on_lost)
    : rule_(now(), timeout_ms), beat_(std::move(beat)), on_lost_(std::move(on_lost)) {
    // Started in the body, once all members exist, because both threads take mutex_ at once.
    watcher_ = std::thread([this] { watch(); });
    beater_ = std::thread([this] { this->beat(); });
}

HeartbeatWatch::~HeartbeatWatch() {
    stop();
}

void HeartbeatWatch::set_timeout(std::uint32_t ms) {
    {
        std::lock_guard lock(mutex_);
        rule_.set_timeout(ms);
    }
    // Wakes the watcher to work out its deadline again; a shortened time-out would otherwise go
    // unseen until the old one.
    changed_.notify_all();
}

std::uint32_t HeartbeatWatch::timeout() const {
    std::lock_guard lock(mutex_);
    return rule_.timeout();
}

std::uint64_t HeartbeatWatch::begin() {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = next_id_++;
        rule_.begin(id, now());
    }
    changed_.notify_all();
    return id;
}

void HeartbeatWatch::end(std::uint64_t id, bool answered) {
    {
        std::lock_guard lock(mutex_);
        rule_.end(id, answered, now());
    }
    changed_.notify_all();
}

void HeartbeatWatch::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread* t : {&watcher_, &beater_}) {
        if (!t->joinable())
            continue;
        // on_lost_ runs on the watcher thread, and a thread cannot join itself.
        if (t->get_id() == std::this_thread::get_id())
            t->detach(); // the loss handler lets go of its device
        else
            t->join();
    }
}

void HeartbeatWatch::watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_)
            return;
        const std::optional<std::uint64_t> at = rule_.lost_at();
        // lost_ may already be set by the beater, which skips the wait for the deadline.
        if (lost_ || (at && now() >= *at))
            break;
        // The clock can pass the deadline between the two readings; min makes that a zero wait
        // instead of an unsigned wrap.
        if (at)
            changed_.wait_for(lock, std::chrono::milliseconds(*at - std::min(*at, now())));
        else
            changed_.wait(lock);
    }
    lost_ = true;
    // Released first, since the handler may call stop(), which locks mutex_.
    lock.unlock();
    changed_.notify_all();
    if (on_lost_)
        on_lost_();
}

void HeartbeatWatch::beat() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_ || lost_)
            return;
        // Any answer postpones the beat: one at 1000 puts it at 1100 or later.
        const std::uint64_t quiet_until = rule_.last_answer() + kQuietBeforeBeatMs;
        const std::uint64_t t = now();
        if (t < quiet_until) {
            changed_.wait_for(lock, std::chrono::milliseconds(quiet_until - t));
            continue;
        }
        const std::uint64_t id = next_id_++;
        rule_.begin(id, t);
        // beat_ runs unlocked, so the watcher can still declare a loss while it waits.
        lock.unlock();
        changed_.notify_all();
        const Beat b = beat_();
        lock.lock();
        // control_gone counts as an answer, yet ends the watch at once through lost_.
        rule_.end(id, b != Beat::unanswered, now());
        if (b == Beat::control_gone)
            lost_ = true;
        changed_.notify_all();
    }
}

} // namespace platform::gige::detail
