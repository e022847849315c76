#pragma once
// A simulated device that answers GigE Vision action commands, beside the simulated camera
// (fake_camera.h), which does not: the demos and the tests send their action commands to it.
//
// Threads and ownership: a responder takes commands on a thread of its own; its calls may run on
// any thread.
#include <cstdint>
#include <memory>
#include <string>

namespace platform::gige::simulated {

// Takes the action commands broadcast to port 3956 whose device key and group key equal its own
// and whose group mask shares a bit with its own, and acknowledges them (when asked) from
// `address` with `status`. Do not run it beside a simulated camera on the same port. Counts the
// commands it took.
class ActionResponder {
public:
    ActionResponder(const std::string& address, std::uint32_t device_key, std::uint32_t group_key,
                    std::uint32_t group_mask, std::uint16_t status = 0);
    ~ActionResponder();
    ActionResponder(const ActionResponder&) = delete;
    ActionResponder& operator=(const ActionResponder&) = delete;

    bool running() const;
    unsigned taken() const;
    // The scheduled time of the last command taken, 0 for one without.
    std::uint64_t last_time() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::gige::simulated
