// Namespaces entered as root or, failing that, inside an unprivileged user namespace
// (platform/private_network.h), for tests.
#include "platform/namespaces.h"

#include "platform/private_network.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace platform::testing {

namespace {

std::string reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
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
    return platform::enter_own_namespaces(clone_flags);
}

std::string enter_private_mounts() {
    if (::unshare(CLONE_NEWNS) == 0)
        return {};
    if (errno != EPERM)
        return reason("cannot make a private mount namespace", errno);
    if (std::string why = platform::enter_own_namespaces(CLONE_NEWNS, true); !why.empty())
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
