#pragma once
// Private namespaces for tests and demos that must not touch the machine's own network or mounts:
// entered directly where the process may (root), otherwise inside a user namespace of its own in
// which it is root, as `unshare -r` does, where the kernel lets a normal user make one.
// Call before any thread is started: the kernel refuses a new user namespace to a process that
// runs several threads.
#include <string>

namespace platform::testing {

// Moves the process into new namespaces of the kinds in `clone_flags` (CLONE_NEWNET,
// CLONE_NEWNS, ...). Empty when it is in them, else why neither way worked, in words for a
// skip or an error message.
std::string enter_namespaces(int clone_flags);

} // namespace platform::testing
