#pragma once
// A private network namespace in which the box finder's broadcasts reach the simulated devices:
// loopback up, and a route that sends 255.255.255.255 out on loopback from 127.0.0.1. And a host
// without a route for them.
#include <string>

#include <functional>

namespace boxfinder::simulated {

// Call before any thread is started. False when the process may not make a namespace (tests
// that broadcast are then skipped) or the route cannot be added.
bool enter_broadcast_network();
// Why the process is not in such a network, for a skip or an error message; empty once it is.
std::string broadcast_network_problem();

// Runs `fn` on a thread of its own in a network namespace of that thread's own that has no
// route at all (loopback down, as on a host without a network), so that every send fails as it
// does there; the threads `fn` starts share that namespace. False, without running `fn`, when no
// namespace can be made.
bool run_without_routes(const std::function<void()>& fn);

} // namespace boxfinder::simulated
