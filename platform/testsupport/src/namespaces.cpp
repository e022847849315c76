// Namespaces entered as root or, failing that, inside an unprivileged user namespace.
#include "platform/namespaces.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace platform::testing {

namespace {

bool write_file(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

int thread_count() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return 1;
    int n = 0;
    while (const dirent* e = ::readdir(tasks))
        n += e->d_name[0] != '.' ? 1 : 0;
    ::closedir(tasks);
    return n;
}

std::string reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Who the caller is inside its new user namespace.
enum class Ids {
    root, // uid and gid 0 map to the caller's own, so that programs it starts keep the
          // namespace's rights as root's do
    own,  // the caller's own ids map to themselves
};

std::string enter_as_user(int clone_flags, Ids ids) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | clone_flags) != 0) {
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
    const std::string inside_uid = ids == Ids::root ? "0" : std::to_string(uid);
    const std::string inside_gid = ids == Ids::root ? "0" : std::to_string(gid);
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", inside_uid + " " + std::to_string(uid) + " 1\n") ||
        !write_file("/proc/self/gid_map", inside_gid + " " + std::to_string(gid) + " 1\n"))
        return reason("cannot map the user into its namespace", errno);
    return {};
}

// Keeps of the capabilities that the new user namespace gave only the right to mount: files
// are checked as before.
std::string keep_only_mount_right() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective = CAP_TO_MASK(CAP_SYS_ADMIN);
    data[CAP_TO_INDEX(CAP_SYS_ADMIN)].permitted = CAP_TO_MASK(CAP_SYS_ADMIN);
    if (::syscall(SYS_capset, &header, data) != 0)
        return reason("cannot give up the namespace's rights over files", errno);
    return {};
}

} // namespace

std::string enter_namespaces(int clone_flags) {
    if (::unshare(clone_flags) == 0)
        return {};
    if (errno != EPERM)
        return reason("cannot make a private namespace", errno);
    return enter_as_user(clone_flags, Ids::root);
}

std::string enter_private_mounts() {
    if (::unshare(CLONE_NEWNS) == 0)
        return {};
    if (errno != EPERM)
        return reason("cannot make a private mount namespace", errno);
    if (std::string why = enter_as_user(CLONE_NEWNS, Ids::own); !why.empty())
        return why;
    return keep_only_mount_right();
}

NetworkNamespace::NetworkNamespace() {
    // Made on a thread of its own, which alone goes into it; the namespace lives on in the
    // descriptor.
    std::thread([this] {
        if (::unshare(CLONE_NEWNET) != 0) {
            problem_ = reason("cannot make a further network namespace", errno);
            return;
        }
        fd_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            problem_ = reason("cannot hold the further network namespace", errno);
    }).join();
}

NetworkNamespace::~NetworkNamespace() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string NetworkNamespace::path() const {
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
}

bool NetworkNamespace::run(const std::string& command) const {
    bool ran = false;
    std::thread([&] { ran = enter() && std::system(command.c_str()) == 0; }).join();
    return ran;
}

bool NetworkNamespace::enter() const {
    return fd_ >= 0 && ::setns(fd_, CLONE_NEWNET) == 0;
}

} // namespace platform::testing
