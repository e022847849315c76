// The silence rule worked through by hand, and the watch's report of a loss the camera tells.
#include "heartbeat_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using platform::gige::detail::Beat;
using platform::gige::detail::HeartbeatWatch;
using platform::gige::detail::SilenceRule;

struct Event {
    enum Kind { begin, answered, unanswered } kind;
    std::uint64_t id;
    std::uint64_t at;
};

// Each case: the camera last answered at 0, a heartbeat time-out of 3000 ms, the requests as they
// began and ended, and when the camera counts as lost (none: it is not silent).
TEST(SilenceRule, CountsASilenceFromItsFirstUnansweredRequestUntilAnAnswer) {
    const struct {
        const char* what;
        std::vector<Event> events;
        std::optional<std::uint64_t> lost_at;
    } cases[] = {
        {"nothing asked", {}, std::nullopt},
        {"a request under way", {{Event::begin, 1, 100}}, 3100},
        {"a request answered", {{Event::begin, 1, 100}, {Event::answered, 1, 150}}, std::nullopt},
        {"one unanswered through the core's retries, the next under way",
         {{Event::begin, 1, 100}, {Event::unanswered, 1, 2600}, {Event::begin, 2, 2800}},
         3100},
        {"the retry answered before the time-out's end",
         {{Event::begin, 1, 100},
          {Event::unanswered, 1, 2600},
          {Event::begin, 2, 2800},
          {Event::answered, 2, 2900}},
         std::nullopt},
        {"a request queued behind one that was answered counts from that answer",
         {{Event::begin, 1, 50}, {Event::begin, 2, 60}, {Event::answered, 1, 80}},
         3080},
        {"an answer in between starts the count afresh",
         {{Event::begin, 1, 100},
          {Event::unanswered, 1, 2600},
          {Event::begin, 2, 2700},
          {Event::answered, 2, 2710},
          {Event::begin, 3, 4000}},
         7000},
        {"an unknown request ends nothing", {{Event::answered, 9, 50}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SilenceRule rule(0, 3000);
        for (const Event& e : c.events) {
            if (e.kind == Event::begin)
                rule.begin(e.id, e.at);
            else
                rule.end(e.id, e.kind == Event::answered, e.at);
        }
        EXPECT_EQ(rule.lost_at(), c.lost_at);
    }
    // A longer time-out set while silent moves the end out.
    SilenceRule rule(0, 3000);
    rule.begin(1, 100);
    rule.set_timeout(10000);
    EXPECT_EQ(rule.lost_at(), 10100u);
}

// A camera that answers that this host no longer holds it is lost at once, told once, and asked
// nothing more.
TEST(HeartbeatWatch, ACameraThatGaveUpOurControlIsLostAtOnce) {
    std::mutex mutex;
    std::condition_variable told;
    int losses = 0;
    std::atomic<int> beats{0};
    HeartbeatWatch watch(
        60000, [&] { return ++beats < 3 ? Beat::controlled : Beat::control_gone; },
        [&] {
            std::lock_guard lock(mutex);
            ++losses;
            told.notify_all();
        });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(told.wait_for(lock, std::chrono::seconds(10), [&] { return losses > 0; }));
    lock.unlock();
    watch.stop();
    EXPECT_EQ(losses, 1);
    EXPECT_EQ(beats.load(), 3);
}

} // namespace
