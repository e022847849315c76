#pragma once
// The acquisition engine of a simulated grabber board and the test controls that steer it.
//
// Each SDK layer owns one SimBoardControl for the whole process. Every acquisition it runs (a
// channel, a transfer, a DMA port) is a FramePacer: a thread of the SDK that, while started,
// makes frames at the control's rate (or only when triggered, at rate 0) and hands each to the
// SDK's own delivery code. Tests use the control to trigger frames, drop some, stall the board so
// that waits time out, swap the frame source and make chosen SDK calls fail.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/export.h"
#include "platform/grabbers/frame_source.h"

namespace platform::grabbers {

class FramePacer;

class VZ_EXPORT SimBoardControl {
public:
    SimBoardControl();
    SimBoardControl(const SimBoardControl&) = delete;
    SimBoardControl& operator=(const SimBoardControl&) = delete;

    // Frames per second of every running acquisition; 0 (the default) makes frames only on
    // trigger.
    void setRate(double frames_per_second);
    double rate() const;
    // Makes n frames on every running acquisition, in addition to the paced ones.
    void trigger(uint64_t n);
    // The next n frames of each acquisition are made (their numbers are used up) but never
    // delivered, as a board that misses them.
    void dropNext(uint64_t n);
    // A stalled board delivers nothing, so every wait for a frame times out.
    void setStalled(bool stalled);
    // Blocks until every running acquisition has delivered its triggered frames and no delivery
    // is in progress.
    void waitIdle();

    void setFrameSource(std::shared_ptr<FrameSource> source);
    std::shared_ptr<FrameSource> frameSource() const;

    // The next `times` calls named `call` fail with `code` (times < 0: every call until reset).
    void failNext(const std::string& call, int code, int times = 1);
    // The code a call must fail with, if any; consumes one failure.
    std::optional<int> takeFailure(const std::string& call);

    // Rate 0, not stalled, nothing dropped or pending, the counting pattern, no failures.
    void reset();

private:
    friend class FramePacer;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    double rate_ = 0;
    bool stalled_ = false;
    std::shared_ptr<FrameSource> source_;
    std::map<std::string, std::deque<int>> failures_;
    std::map<std::string, int> sticky_failures_;
    std::set<FramePacer*> pacers_;
};

// One acquisition's frame clock: a thread that calls `deliver(frame number)` for each frame
// while started. deliver runs without any lock of the control held and may block.
class VZ_EXPORT FramePacer {
public:
    using Deliver = std::function<void(uint64_t number)>;

    FramePacer(SimBoardControl& control, std::string thread_name, Deliver deliver);
    // Stops and joins the thread; must not run on the pacer's own thread.
    ~FramePacer();
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // Starts making frames; the numbering goes on from where it stopped.
    void start();
    // No new frame after the one being delivered; returns without waiting for it.
    void stop();
    bool running() const;
    // Blocks until no delivery is in progress.
    void waitDelivered();
    void trigger(uint64_t n);
    uint64_t framesMade() const;

private:
    friend class SimBoardControl;
    void run();
    bool idleLocked() const { return pending_ == 0 && !busy_; }

    SimBoardControl& control_;
    Deliver deliver_;
    bool running_ = false;
    bool quit_ = false;
    bool busy_ = false;
    uint64_t pending_ = 0;
    uint64_t drop_ = 0;
    uint64_t next_number_ = 0;
    uint64_t epoch_ = 0; // bumped by every start, stop and rate change to restart the pacing
    std::thread thread_;
};

} // namespace platform::grabbers
