#pragma once
// A private network for programs that run simulated cameras on the loopback interface: the
// process moves into a network namespace of its own, so that nothing it sends leaves the machine
// and the ports it listens on (GigE Vision's 3956 among them) meet no other program. Entered
// directly where the process may (root), otherwise inside a user namespace of its own, where the
// kernel lets a normal user make one.
//
// Threads: enter_own_namespaces and enter_private_network before any thread is started (the
// kernel refuses a new user namespace to a process that runs several threads); the others from
// any thread once it has returned.
#include <string>

namespace platform {

// Moves the process into new namespaces of the kinds in `clone_flags` (CLONE_NEWNET, CLONE_NEWNS,
// ...). Inside a new user namespace a normal user becomes root, as `unshare -r` makes it, so that
// the programs it starts keep the namespace's rights; with `own_ids` it keeps its own user and
// group ids instead. Empty when it is in them, else why neither way worked, in words for a
// message.
std::string enter_own_namespaces(int clone_flags, bool own_ids = false);

// Moves the process into a network namespace of its own with the loopback interface up, with
// multicast and the 224.0.0.0/4 route on it. False when neither way works; a second call after
// one that worked changes nothing.
bool enter_private_network();
bool in_private_network();
// Why the process is not in a private network ("needs a private network namespace: ..."), for a
// message; empty once it is.
std::string private_network_problem();

} // namespace platform
