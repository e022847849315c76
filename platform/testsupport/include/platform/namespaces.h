#pragma once
// Private namespaces for tests and demos that must not touch the machine's own network or mounts:
// entered directly where the process may (root), otherwise inside a user namespace of its own,
// where the kernel lets a normal user make one.
// Call before any thread is started: the kernel refuses a new user namespace to a process that
// runs several threads.
#include <string>

namespace platform::testing {

// Moves the process into new namespaces of the kinds in `clone_flags` (CLONE_NEWNET,
// CLONE_NEWNS, ...). A normal user becomes root of the new user namespace, as `unshare -r`
// makes it, so that the programs it starts keep the namespace's rights. Empty when it is in
// them, else why neither way worked, in words for a skip or an error message.
std::string enter_namespaces(int clone_flags);

// Moves the process into a mount namespace of its own, in which it may mount file systems
// (a small one to fill up, say) without touching the machine's. A normal user keeps its own
// user and group ids there and no right beyond mounting, so that the test's other checks and
// the programs it starts still meet a normal user's rights (an unreadable file stays
// unreadable). Empty when it is in one, else why not.
std::string enter_private_mounts();

} // namespace platform::testing
