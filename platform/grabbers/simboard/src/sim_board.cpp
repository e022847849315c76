// The board control's rate, triggers, drops, stalls and one-off failures, and the pacer thread
// that delivers numbered frames on the platform clock.
#include "platform/grabbers/sim_board.h"

#include "platform/clock.h"
#include "platform/threadname.h"

namespace platform::grabbers {

// Paces simulated frames and lets tests steer them. The control's one mutex and condition variable
// also guard the state of every registered pacer: callers change counters or flags and notify, and
// each pacer's thread looks again at what to do next. A frame takes its number under the lock,
// then is either dropped or delivered with the lock released, while busy_ marks the delivery for
// those waiting.
SimBoardControl::SimBoardControl() : source_(MakeCountingPattern()) {}

void SimBoardControl::setRate(double frames_per_second) {
    std::lock_guard<std::mutex> lock(mutex_);
    rate_ = frames_per_second > 0 ? frames_per_second : 0;
    // The new epoch ends a wait that still uses the old period.
    for (FramePacer* p : pacers_)
        ++p->epoch_;
    changed_.notify_all();
}

double SimBoardControl::rate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rate_;
}

void SimBoardControl::trigger(uint64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (FramePacer* p : pacers_)
        if (p->running_)
            p->pending_ += n;
    changed_.notify_all();
}

void SimBoardControl::dropNext(uint64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stopped pacers take the drops too, unlike triggers, and keep them across start and stop
    // until frames use them up.
    for (FramePacer* p : pacers_)
        p->drop_ += n;
}

void SimBoardControl::setStalled(bool stalled) {
    std::lock_guard<std::mutex> lock(mutex_);
    stalled_ = stalled;
    changed_.notify_all();
}

void SimBoardControl::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A stall ends the wait, since pending frames are not made until it is lifted.
    changed_.wait(lock, [&] {
        for (FramePacer* p : pacers_)
            if (!p->idleLocked() && (p->running_ || p->busy_) && !stalled_)
                return false;
        return true;
    });
}

void SimBoardControl::setFrameSource(std::shared_ptr<FrameSource> source) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Null brings back the counting pattern, so source_ is never null.
    source_ = source ? std::move(source) : MakeCountingPattern();
}

std::shared_ptr<FrameSource> SimBoardControl::frameSource() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return source_;
}

void SimBoardControl::failNext(const std::string& call, int code, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (times < 0) {
        sticky_failures_[call] = code;
        return;
    }
    auto& queue = failures_[call];
    for (int i = 0; i < times; ++i)
        queue.push_back(code);
}

std::optional<int> SimBoardControl::takeFailure(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = failures_.find(call);
    // Queued codes go first and the sticky one follows: code 5 queued twice plus a sticky 7 gives
    // 5, 5, 7, 7 and so on.
    if (it != failures_.end() && !it->second.empty()) {
        const int code = it->second.front();
        it->second.pop_front();
        return code;
    }
    auto sticky = sticky_failures_.find(call);
    if (sticky != sticky_failures_.end())
        return sticky->second;
    return std::nullopt;
}

void SimBoardControl::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    rate_ = 0;
    stalled_ = false;
    source_ = MakeCountingPattern();
    failures_.clear();
    sticky_failures_.clear();
    // Running pacers keep running and the numbering is not set back, so the next frame need not be
    // 0.
    for (FramePacer* p : pacers_) {
        p->pending_ = 0;
        p->drop_ = 0;
        ++p->epoch_;
    }
    changed_.notify_all();
}

FramePacer::FramePacer(SimBoardControl& control, std::string thread_name, Deliver deliver)
    : control_(control), deliver_(std::move(deliver)) {
    {
        std::lock_guard<std::mutex> lock(control_.mutex_);
        control_.pacers_.insert(this);
    }
    thread_ = std::thread([this, name = std::move(thread_name)] {
        platform::set_current_thread_name(name);
        run();
    });
}

FramePacer::~FramePacer() {
    {
        std::lock_guard<std::mutex> lock(control_.mutex_);
        quit_ = true;
        control_.changed_.notify_all();
    }
    // The lock must be free here, because run() needs it to see quit_ and leave its loop. A
    // delivery in progress finishes first.
    thread_.join();
    std::lock_guard<std::mutex> lock(control_.mutex_);
    control_.pacers_.erase(this);
    control_.changed_.notify_all();
}

void FramePacer::start() {
    std::lock_guard<std::mutex> lock(control_.mutex_);
    running_ = true;
    ++epoch_;
    control_.changed_.notify_all();
}

void FramePacer::stop() {
    std::lock_guard<std::mutex> lock(control_.mutex_);
    running_ = false;
    pending_ = 0;
    ++epoch_;
    control_.changed_.notify_all();
}

bool FramePacer::running() const {
    std::lock_guard<std::mutex> lock(control_.mutex_);
    return running_;
}

void FramePacer::waitDelivered() {
    std::unique_lock<std::mutex> lock(control_.mutex_);
    // Called from inside deliver_ this would not return, as busy_ is cleared after deliver_ does.
    control_.changed_.wait(lock, [&] { return !busy_; });
}

void FramePacer::trigger(uint64_t n) {
    std::lock_guard<std::mutex> lock(control_.mutex_);
    if (running_)
        pending_ += n;
    control_.changed_.notify_all();
}

uint64_t FramePacer::framesMade() const {
    std::lock_guard<std::mutex> lock(control_.mutex_);
    // Dropped frames count as well, since they use up numbers.
    return next_number_;
}

void FramePacer::run() {
    std::unique_lock<std::mutex> lock(control_.mutex_);
    while (!quit_) {
        if (!running_ || control_.stalled_) {
            control_.changed_.wait(lock);
            continue;
        }
        bool make = false;
        if (pending_ > 0) {
            --pending_;
            make = true;
        } else if (control_.rate_ > 0) {
            // One frame period on the platform clock, restarted when anything changes.
            const uint64_t period = static_cast<uint64_t>(1000.0 / control_.rate_ + 0.5);
            // The period is 1000 / rate rounded to a whole number: 30 frames per second gives 33.
            // Keeping the epoch lets the wait notice a stop followed at once by a start, which
            // running_ alone would not show.
            const uint64_t epoch = epoch_;
            const bool interrupted =
                platform::clock::wait_for(lock, control_.changed_, period, [&] {
                    return quit_ || epoch_ != epoch || pending_ > 0 || control_.stalled_;
                });
            // An interrupted wait makes no frame; the loop decides afresh from the changed state.
            make = !interrupted;
        } else {
            control_.changed_.wait(lock);
        }
        if (!make)
            continue;
        // The number is taken before the drop check, so a drop leaves a gap: with one drop set at
        // the start, the first frame delivered is 1.
        const uint64_t number = next_number_++;
        if (drop_ > 0) {
            --drop_;
            // The drop may have used the last pending frame, which waitIdle() has to hear about.
            control_.changed_.notify_all();
            continue;
        }
        // Set before unlocking, so that waitIdle() cannot see nothing pending while this frame is
        // still to be delivered. The lock is released because deliver_ may block or call the
        // control, which takes the same non-recursive mutex.
        busy_ = true;
        lock.unlock();
        deliver_(number);
        lock.lock();
        busy_ = false;
        control_.changed_.notify_all();
    }
}

} // namespace platform::grabbers
