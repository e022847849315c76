// The namespaces of the broadcast tests and demos: the process's camera network, and a thread of
// its own in a namespace without routes.
#include "boxfinder/simulated/test_network.h"

#include "platform/private_network.h"

#include <sched.h>

#include <cstdlib>
#include <thread>

namespace boxfinder::simulated {

namespace {

// Its own complaints (no `ip` installed, a refused link) go to standard error, as the cause.
bool run_quietly(const std::string& command) {
    return std::system((command + " >/dev/null").c_str()) == 0;
}

// Commands of `ip`, run in the calling thread's network namespace.
bool make_camera_network() {
    const std::string far_end = std::string(kCameraInterface) + "p";
    return run_quietly("ip link add " + std::string(kCameraInterface) + " type veth peer name " +
                       far_end) &&
           run_quietly("ip addr add " + std::string(kCameraAddress) + " brd + dev " +
                       kCameraInterface) &&
           run_quietly("ip link set " + far_end + " up") &&
           run_quietly("ip link set " + std::string(kCameraInterface) + " up");
}

} // namespace

bool enter_broadcast_network() {
    static const bool ready = platform::enter_private_network() && make_camera_network();
    return ready;
}

std::string broadcast_network_problem() {
    if (!platform::in_private_network())
        return platform::private_network_problem();
    return enter_broadcast_network()
               ? std::string()
               : "the camera network (a veth link made with ip, of iproute2) cannot be made";
}

bool run_without_routes(const std::function<void()>& fn) {
    bool entered = false;
    // The namespace belongs to the new thread alone; the process keeps its own.
    std::thread([&] {
        entered = ::unshare(CLONE_NEWNET) == 0;
        if (entered)
            fn();
    }).join();
    return entered;
}

bool run_on_loopback_only(const std::function<void()>& fn) {
    bool entered = false;
    std::thread([&] {
        entered = ::unshare(CLONE_NEWNET) == 0 && run_quietly("ip link set lo up");
        if (entered)
            fn();
    }).join();
    return entered;
}

} // namespace boxfinder::simulated
