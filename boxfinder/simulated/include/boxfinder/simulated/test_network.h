#pragma once
// Private networks for the box finder's broadcasts. The process's own: loopback up and a camera
// network without a default route (the interface "vzcam0", 10.77.0.1/24, a veth link whose far
// end nobody listens on); a broadcast sent out on it also comes back to this host's own sockets,
// where the simulated devices answer from 127.0.0.2 upward. And a host without any route. (PCs of
// their own with networks behind each of their interfaces: boxfinder/simulated/simulated_pc.h.)
#include <functional>
#include <string>

namespace boxfinder::simulated {

// Call before any thread is started. False when the process may not make a namespace (tests
// that broadcast are then skipped) or the camera network cannot be made.
bool enter_broadcast_network();
// Why the process is not in such a network, for a skip or an error message; empty once it is.
std::string broadcast_network_problem();

// The camera network of enter_broadcast_network().
inline constexpr char kCameraInterface[] = "vzcam0";
inline constexpr char kCameraAddress[] = "10.77.0.1/24";

// Runs `fn` on a thread of its own in a network namespace of that thread's own that has no
// route at all (loopback down, as on a host without a network), so that every send fails as it
// does there; the threads `fn` starts share that namespace. False, without running `fn`, when no
// namespace can be made.
bool run_without_routes(const std::function<void()>& fn);

// The same in a namespace with loopback up and nothing else, as on a PC whose only network
// cable is out: sends to loopback go, a broadcast has no way out. False, without running `fn`,
// when no namespace can be made or loopback cannot be brought up.
bool run_on_loopback_only(const std::function<void()>& fn);

} // namespace boxfinder::simulated
