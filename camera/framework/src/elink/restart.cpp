// A camera restarted by a command: the handshake repeated until it answers again (bounded), then
// the model's cache and initialisation from the start.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "platform/clock.h"

// The model steps a restart runs again, defined by the plug-in.
StatusCode resetCachedValues(int port);
StatusCode init(int port);

namespace {

constexpr uint32_t kCommandRegister = 0x800;
// How long a restart may keep the camera from answering the handshake.
constexpr uint64_t kRestartLimitMs = 30000;
constexpr uint64_t kRetryPauseMs = 100;

} // namespace

StatusCode camera::restart_camera(int port, uint8_t command) {
    const StatusCode s = vzWrite(port, kCommandRegister, &command, 1);
    if (s < 0)
        return s;
    const platform::clock::Deadline deadline(kRestartLimitMs);
    for (StatusCode h; (h = protocol_init(port)) != 0;) {
        // Only a camera that is restarting is waited for: one silent on a port that is fine. A
        // port whose device went away will not answer however long the wait.
        if (status::port_lost(h))
            return h;
        if (deadline.expired())
            return status::kTimeout;
        platform::clock::sleep_ms(kRetryPauseMs);
    }
    StatusCode r = resetCachedValues(port);
    if (r < 0)
        return r;
    r = init(port);
    if (r < 0)
        return r;
    return status::kAllReset;
}
