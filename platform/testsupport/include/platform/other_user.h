#pragma once
// Runs a piece of a test as a user without the rights of the test's own (root reads every file,
// so an unreadable file can only be tried as someone else): a forked child takes the
// unprivileged user and group 65534 and runs the piece. What the piece reads must be reachable
// by that user: the folders on its way need the others' search right (a test's own temporary
// folder is 0700; `open_to_others` makes it 0711).
//
// The child is a copy of the calling thread only: the piece must not wait for other threads.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace platform::testing {

// Whether pieces can run as another user (the test runs as root).
inline bool can_run_as_other_user() {
    return ::geteuid() == 0;
}

// Gives others the right to pass through `folder` (not to list it).
inline void open_to_others(const std::filesystem::path& folder) {
    ::chmod(folder.c_str(), 0711);
}

// The piece's result (0 to 254) as user 65534; 255 when the user could not be taken, -1 when
// the child could not run or did not end normally.
inline int run_as_other_user(const std::function<int()>& piece) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        ::_exit(piece() & 0xFF);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace platform::testing
