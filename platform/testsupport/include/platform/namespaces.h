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

// A further network namespace beside the process's own, for the far end of links into it (the
// devices or a sender behind veth pairs). It needs no named namespace (/run/netns), so that a
// normal user in a user namespace of its own (enter_namespaces) can make one as root can; it
// goes with the object, and the links into it with it.
class NetworkNamespace {
public:
    NetworkNamespace();
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Why there is none, for a skip; empty when there is.
    const std::string& problem() const { return problem_; }
    // The namespace as `ip` takes it: ip link add A type veth peer name B netns PATH.
    std::string path() const;
    // Runs the shell command line in the namespace; true when it exits with 0.
    bool run(const std::string& command) const;
    // Moves the calling thread into the namespace (a thread of the test that acts as the device).
    bool enter() const;

private:
    int fd_ = -1;
    std::string problem_;
};

} // namespace platform::testing
