// Namespaces of the process's own, entered as root or, failing that, inside an unprivileged user
// namespace.
#include "platform/private_network.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// Moves the process into new namespaces, first directly and, only when that is refused with EPERM,
// through a new user namespace. In the second way it then writes the files under /proc/self that
// map the user and group ids. Each step reports by text: empty means success, otherwise it names
// what failed.
bool write_file(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The kernel takes an id map in a single write, so a short write is a failure and is not
    // continued.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

int thread_count() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return 1;
    int n = 0;
    // One entry per thread; the test skips "." and "..".
    while (const dirent* e = ::readdir(tasks))
        n += e->d_name[0] != '.' ? 1 : 0;
    ::closedir(tasks);
    return n;
}

std::string reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Inside the new user namespace the caller is root (uid and gid 0 map to its own), or with
// `own_ids` keeps its own ids.
std::string enter_as_user(int clone_flags, bool own_ids) {
    // Read before unshare, because inside the new namespace the ids are unmapped until the maps
    // are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | clone_flags) != 0) {
        // Saved at once, since thread_count makes system calls that can change errno.
        const int error = errno;
        if (error == EINVAL && thread_count() > 1)
            return "cannot make a user namespace: the process runs threads already";
        if (error == EPERM || error == ENOSPC || error == EUSERS)
            return reason("cannot make a private namespace as a normal user (the kernel allows "
                          "no unprivileged user namespace: see user.max_user_namespaces and "
                          "kernel.unprivileged_userns_clone) and not as root either",
                          error);
        return reason("cannot make a user namespace", error);
    }
    const std::string inside_uid = own_ids ? std::to_string(uid) : "0";
    const std::string inside_gid = own_ids ? std::to_string(gid) : "0";
    // Without privileges the kernel accepts a gid_map only after setgroups is denied, so this
    // order matters. For user 1000 the uid map reads "0 1000 1", or "1000 1000 1" with own_ids.
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", inside_uid + " " + std::to_string(uid) + " 1\n") ||
        !write_file("/proc/self/gid_map", inside_gid + " " + std::to_string(gid) + " 1\n"))
        return reason("cannot map the user into its namespace", errno);
    return {};
}

} // namespace

std::string enter_own_namespaces(int clone_flags, bool own_ids) {
    if (::unshare(clone_flags) == 0)
        return {};
    // Other errors would not be cured by a user namespace, so they are reported directly.
    if (errno != EPERM)
        return reason("cannot make a private namespace", errno);
    return enter_as_user(clone_flags, own_ids);
}

} // namespace platform
