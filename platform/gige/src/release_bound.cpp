// A release bounded on the real clock: the closing requests of a camera that died unnoticed are
// not repeated, as the control channel's sending ends once the release runs past its bound.
#include "release_bound.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::gige {

struct ReleaseBound::Impl {
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    std::atomic<bool> cut{false};
    std::thread watch;

    ~Impl() {
        if (!watch.joinable())
            return;
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        released.notify_all();
        watch.join();
    }
};

ReleaseBound::ReleaseBound(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ReleaseBound::ReleaseBound(ReleaseBound&&) noexcept = default;
ReleaseBound& ReleaseBound::operator=(ReleaseBound&&) noexcept = default;
ReleaseBound::~ReleaseBound() = default;

bool ReleaseBound::cut() const {
    return impl_ && impl_->cut.load();
}

namespace detail {

ReleaseBound no_release_bound() {
    return ReleaseBound(nullptr);
}

ReleaseBound release_bound(const UdpSocket& socket, std::uint32_t answer_ms) {
    auto impl = std::make_unique<ReleaseBound::Impl>();
    ReleaseBound::Impl* state = impl.get();
    // Real time, not the process clock: the bound races the core's own answer time-out, and a
    // virtual clock jumping ahead would cut off a camera that answers.
    state->watch = std::thread([state, socket, answer_ms] {
        std::unique_lock lock(state->mutex);
        if (state->released.wait_for(lock, std::chrono::milliseconds(answer_ms),
                                     [state] { return state->done; }))
            return;
        shut_down(socket);
        state->cut = true;
    });
    return ReleaseBound(std::move(impl));
}

} // namespace detail

} // namespace platform::gige
