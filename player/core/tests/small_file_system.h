#pragma once
// A small tmpfs over a test's folder, in a mount namespace of the test process's own (each test
// runs in a process of its own, so the mount goes with it).
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace tavrin::testing {

// Empty when mounted, else why not (no rights: the caller skips).
inline std::string mount_small_file_system(const std::filesystem::path& dir, const char* size) {
    if (::geteuid() != 0)
        return "needs root to mount a small file system";
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("no private mount namespace: ") + std::strerror(errno);
    const std::string options = std::string("size=") + size;
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return {};
}

} // namespace tavrin::testing
