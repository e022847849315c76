#pragma once
// Bounded waits of the model handlers: a status the camera clears by itself is polled until it
// does, a restarting camera until it answers, each within an overall bound that ends the wait with
// -1019 (time-out), or at once when the port is lost. The waits sleep through platform/clock, so
// tests run them on virtual time.
#include "camera/status_codes.h"
#include "models/access.h"
#include "platform/clock.h"

#include <cstdint>

namespace models {

// A camera that restarts or stores its settings.
constexpr uint64_t kRestartBoundMs = 30000;
// A status bit the camera clears at the end of the current frame.
constexpr uint64_t kStatusBoundMs = 5000;
// A command the camera works on for a while (correction steps, flash, RAM test).
constexpr uint64_t kCommandBoundMs = 30000;

// Calls `check` (a StatusCode: negative failed, 0 not yet, positive done) every `pause_ms` until
// it is done or fails; after `bound_ms` without either the wait ends with -1019.
template <class Check>
StatusCode poll_until(uint64_t bound_ms, uint64_t pause_ms, Check check) {
    const platform::clock::Deadline deadline(bound_ms);
    for (;;) {
        const StatusCode s = check();
        if (s != 0)
            return s < 0 ? s : 0;
        if (deadline.expired())
            return camera::status::kTimeout;
        platform::clock::sleep_ms(pause_ms);
    }
}

// Reads the integer property `token` until (value & mask) is 0.
inline StatusCode wait_until_clear(int port, PropertyToken token, int32_t mask, uint64_t bound_ms) {
    return poll_until(bound_ms, 1, [&]() -> StatusCode {
        int32_t v = 0;
        VZ_TRY(read_int(port, token, &v));
        return (v & mask) == 0 ? 1 : 0;
    });
}

// Reads the one-byte register `address` until (byte & mask) is 0.
inline StatusCode wait_until_register_clear(int port, uint32_t address, uint8_t mask,
                                            uint64_t bound_ms) {
    return poll_until(bound_ms, 1, [&]() -> StatusCode {
        uint8_t b = 0;
        VZ_TRY(vzRead(port, address, &b, 1));
        return (b & mask) == 0 ? 1 : 0;
    });
}

// Pings a camera that restarts until it answers again. A lost port (its device went away) ends
// the wait at once with its code: only a camera silent on a port that is fine is waited for.
inline StatusCode wait_for_camera(int port) {
    return poll_until(kRestartBoundMs, 10, [&]() -> StatusCode {
        const StatusCode ping = protocol_ping(port);
        if (camera::status::port_lost(ping))
            return ping;
        return ping == 0 ? 1 : 0;
    });
}

} // namespace models
