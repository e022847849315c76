#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

using Step = AtomicWriteError::Step;

[[noreturn]] void fail(Step step, int err, const std::string& what) {
    throw AtomicWriteError(step, err, what);
}

// The process's file-creation mask, read without changing it (umask() would, for a moment, for
// every thread).
mode_t current_umask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(status);
                return static_cast<mode_t>(mask);
            }
        std::fclose(status);
    }
    return 022;
}

} // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        fail(Step::create, errno, "cannot create a temporary file beside " + path.string());

    auto abandon = [&](int err, const std::string& what) {
        ::close(fd);
        ::unlink(temp.c_str());
        fail(Step::write, err, what);
    };
    // mkstemp makes the file 0600: keep the mode of the file being replaced, else give it the mode
    // a plain create would (0666 less the user's umask).
    struct stat old {};
    ::fchmod(fd,
             ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~current_umask()));

    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno, "cannot write " + temp);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0)
        abandon(errno, "cannot flush " + temp);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        fail(Step::write, err, "cannot close " + temp);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        fail(Step::replace, err, "cannot replace " + path.string());
    }
}

} // namespace platform
