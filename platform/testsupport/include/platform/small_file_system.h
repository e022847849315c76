#pragma once
// A file system of a few kilobytes (tmpfs) over a test's own folder, in a mount namespace of the
// test process's own (CTest runs each test in a process of its own, so the mount goes with it),
// to fill up and watch writers fail on. As root, or as a normal user where the kernel offers
// user namespaces (enter_private_mounts); programs the test starts afterwards see it too. The
// caller skips where neither works, or where the process already runs threads (a user namespace
// is made before any).
#include "platform/namespaces.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::testing {

// Mounted over `dir` while it lives; unmounted again when it goes, so that the folder under it
// can be removed.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::filesystem::path& dir, const char* size = "64k")
        : dir_(dir) {
        if (const std::string why = enter_private_mounts(); !why.empty()) {
            why_not_ = "no small file system: " + why;
            return;
        }
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_not_ = std::string("no private mount namespace: ") + std::strerror(errno);
            return;
        }
        const std::string options = std::string("size=") + size + ",mode=0755";
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem() {
        if (mounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    // Why it is not mounted (the caller skips); empty when it is.
    const std::string& why_not() const { return why_not_; }

private:
    std::filesystem::path dir_;
    bool mounted_ = false;
    std::string why_not_;
};

// Takes every free block of the file system holding `dir` (into a file ".filler" there), so
// that the next write of any size fails with ENOSPC.
inline void fill_file_system(const std::filesystem::path& dir) {
    const int fd =
        ::open((dir / ".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::vector<char> block(4096, 'x');
    for (size_t n = block.size(); n > 0; n /= 2)
        while (::write(fd, block.data(), n) == static_cast<ssize_t>(n)) {
        }
    ::close(fd);
}

} // namespace platform::testing
