// The atomic writer: a temporary file beside the target with the umask's or the old file's mode,
// written, flushed and renamed over the target, every failed step named.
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

// A fresh, empty file beside `path` (".name.XXXXXX.ext"), open for writing with the mode the
// saved file is to have: the replaced file's, else what a plain create gives, within `max_mode`.
struct Temporary {
    std::string name;
    int fd = -1;
    mode_t mode = 0;
};

Temporary create_beside(const std::filesystem::path& path, unsigned max_mode = kAnyFileMode) {
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string extension = path.filename().extension().string();
    Temporary t;
    t.name = (folder / ("." + path.filename().string() + ".XXXXXX" + extension)).string();
    t.fd = ::mkstemps(t.name.data(), static_cast<int>(extension.size()));
    if (t.fd < 0)
        fail(Step::create, errno, "cannot create a temporary file beside " + path.string());
    // mkstemps makes the file 0600.
    struct stat old {};
    t.mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~current_umask());
    t.mode &= static_cast<mode_t>(max_mode);
    ::fchmod(t.fd, t.mode);
    return t;
}

// Flushes and closes the finished temporary file and renames it over `path`.
void finish(Temporary& t, const std::filesystem::path& path) {
    if (::fsync(t.fd) != 0) {
        const int err = errno;
        ::close(t.fd);
        ::unlink(t.name.c_str());
        fail(Step::write, err, "cannot write " + path.string());
    }
    if (::close(t.fd) != 0) {
        const int err = errno;
        ::unlink(t.name.c_str());
        fail(Step::write, err, "cannot write " + path.string());
    }
    if (::rename(t.name.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(t.name.c_str());
        fail(Step::replace, err, "cannot replace " + path.string());
    }
}

} // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           unsigned max_mode) {
    Temporary t = create_beside(path, max_mode);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(t.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(t.fd);
            ::unlink(t.name.c_str());
            fail(Step::write, err, "cannot write " + path.string());
        }
        done += static_cast<size_t>(n);
    }
    finish(t, path);
}

void write_file_atomically_with(const std::filesystem::path& path,
                                const std::function<void(const std::filesystem::path&)>& write) {
    Temporary t = create_beside(path);
    try {
        write(t.name);
    } catch (...) {
        ::close(t.fd);
        ::unlink(t.name.c_str());
        throw;
    }
    // The writer may have replaced the file it was given: flush what now has the name, with
    // the mode the saved file is to have whatever mode the writer gave it.
    const int fd = ::open(t.name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::fchmod(fd, t.mode);
    if (fd < 0) {
        const int err = errno;
        ::close(t.fd);
        ::unlink(t.name.c_str());
        fail(Step::write, err, "cannot write " + path.string());
    }
    ::close(t.fd);
    t.fd = fd;
    finish(t, path);
}

} // namespace platform
