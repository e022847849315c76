// A private mount namespace for a normal user: a small file system mounts there and nowhere
// else, and the user keeps its own ids and no right over files it did not have.
#include "platform/namespaces.h"
#include "platform/other_user.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <linux/magic.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;

// What the piece found, as its exit code.
enum Result {
    kFine = 0,
    kOtherIds = 1,
    kNotMounted = 2,
    kFullDiskNotReached = 3,
    kUnreadableRead = 4,
    kNoNamespace = 77,
};

bool on_tmpfs(const fs::path& path) {
    struct statfs st {};
    return ::statfs(path.c_str(), &st) == 0 && st.f_type == TMPFS_MAGIC;
}

// The piece's exit code in a child of its own, as a normal user: as root, as user 65534.
int as_normal_user(const std::function<int()>& piece) {
    if (platform::testing::can_run_as_other_user())
        return platform::testing::run_as_other_user([&] {
            // A process that was root is not dumpable after the switch, which closes its own
            // /proc files (the namespace's id maps among them) to it; a user's own process is.
            ::prctl(PR_SET_DUMPABLE, 1);
            return piece();
        });
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(piece());
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PrivateMounts, ANormalUserMountsASmallFileSystemAndKeepsItsRights) {
    TempDir dir("vz-private-mounts");
    platform::testing::open_to_others(dir.path);
    const fs::path mount = dir.path / "small";
    fs::create_directory(mount);
    fs::permissions(mount, fs::perms::all);
    std::string why;
    const int result = as_normal_user([&] {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        const platform::testing::SmallFileSystem small(mount, "16k");
        if (!small.mounted()) {
            std::fprintf(stderr, "%s\n", small.why_not().c_str());
            return int(kNoNamespace);
        }
        if (::geteuid() != uid || ::getegid() != gid)
            return int(kOtherIds);
        if (!on_tmpfs(mount))
            return int(kNotMounted);
        // The mount is the user's to fill: a write beyond it fails as on a full disk.
        platform::testing::fill_file_system(mount);
        const int fd = ::open((mount / "more").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const bool full = fd >= 0 && ::write(fd, "x", 1) < 0 && errno == ENOSPC;
        ::close(fd);
        if (!full)
            return int(kFullDiskNotReached);
        // A file without rights stays closed to its owner: the namespace gave none over files.
        const fs::path locked = mount / ".filler";
        ::chmod(locked.c_str(), 0);
        const int read = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
        if (read >= 0 || errno != EACCES) {
            ::close(read);
            return int(kUnreadableRead);
        }
        return int(kFine);
    });
    if (result == kNoNamespace)
        GTEST_SKIP() << "no user namespace for a normal user on this machine";
    EXPECT_EQ(result, kFine);
    // This process never saw the mount.
    EXPECT_FALSE(on_tmpfs(mount));
    EXPECT_TRUE(fs::is_empty(mount));
}

} // namespace
