// The loss of a GigE Vision camera by its silence: lost once it has answered nothing, to any
// request of the device's (the watch's own heartbeat reads included), for its heartbeat time-out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::gige::detail {

// The rule alone, on times the caller gives (milliseconds of one monotonic clock), so that it can
// be worked through by hand. A request that began before the camera's latest answer waited for
// the control channel behind the answered one: its silence counts from that answer.
class SilenceRule {
public:
    explicit SilenceRule(std::uint64_t now, std::uint32_t timeout_ms)
        : last_answer_(now), timeout_ms_(timeout_ms) {}

    void set_timeout(std::uint32_t ms) { timeout_ms_ = ms; }
    std::uint32_t timeout() const { return timeout_ms_; }

    // A request sent at `start`; `id` tells it apart from others under way.
    void begin(std::uint64_t id, std::uint64_t start) { pending_.emplace(id, start); }
    // The request ended at `now`, answered (also by a refusal) or not.
    void end(std::uint64_t id, bool answered, std::uint64_t now);

    // Since when the camera has been silent, nothing while it is not (no request waits for an
    // answer and none went unanswered since its latest answer).
    std::optional<std::uint64_t> silent_since() const;
    // When the camera counts as lost if nothing answers before; nothing while it is not silent.
    std::optional<std::uint64_t> lost_at() const;
    std::uint64_t last_answer() const { return last_answer_; }

private:
    std::uint64_t last_answer_;
    std::uint32_t timeout_ms_;
    std::optional<std::uint64_t> unanswered_since_;  // of requests that ended without an answer
    std::map<std::uint64_t, std::uint64_t> pending_; // id -> start
};

// How the camera answered one heartbeat read of its control channel privilege register.
enum class Beat { unanswered, controlled, control_gone };

// Watches one camera on the real clock: the core's requests wait for their answers on it, so a
// silence is a span of real time. Reads the camera's control register whenever it has answered
// nothing for a moment (the core's own heartbeat does not say when the camera answered), and
// reports the loss once, on a thread of its own, at the moment the rule gives (or at once when
// the camera answers that this host no longer holds it).
class HeartbeatWatch {
public:
    HeartbeatWatch(std::uint32_t timeout_ms, std::function<Beat()> beat,
                   std::function<void()> on_lost);
    ~HeartbeatWatch();
    HeartbeatWatch(const HeartbeatWatch&) = delete;
    HeartbeatWatch& operator=(const HeartbeatWatch&) = delete;

    void set_timeout(std::uint32_t ms);
    std::uint32_t timeout() const;

    // Brackets one request of the caller's, from any thread: the id that begin gives goes to end.
    std::uint64_t begin();
    void end(std::uint64_t id, bool answered);

    // Ends both threads (a heartbeat read under way first ends by itself); the loss is not
    // reported after this.
    void stop();

private:
    void watch();
    void beat();
    static std::uint64_t now();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    SilenceRule rule_;
    std::uint64_t next_id_ = 1;
    bool stopping_ = false;
    bool lost_ = false;
    std::function<Beat()> beat_;
    std::function<void()> on_lost_;
    std::thread watcher_, beater_;
};

} // namespace platform::gige::detail
