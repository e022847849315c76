// Opening and reading regular files only, without blocking on the open, and the texts of why a
// read failed.
#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// `fd`, when it is a regular file, as a stream in `mode` (the non-blocking flag cleared: reads
// and writes of a regular file never block, and stdio expects none); else closed, errno set.
std::FILE* regular_stream(int fd, const char* mode) {
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

class ReadFailureCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file read"; }
    std::string message(int err) const override { return read_failure_reason(err); }
    std::error_condition default_error_condition(int err) const noexcept override {
        return std::generic_category().default_error_condition(err);
    }
};

} // namespace

std::FILE* open_regular_file(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO that no one writes would otherwise wait for a writer.
    return regular_stream(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), "rb");
}

std::FILE* open_regular_file_for_append(const std::filesystem::path& path) {
    // What is there already is looked at first: opening a FIFO that no one reads fails with
    // ENXIO, which would not say why. O_NONBLOCK keeps one that appears in between from
    // waiting for a reader.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    return regular_stream(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666), "ab");
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path, size_t max_bytes) {
    std::FILE* file = open_regular_file(path);
    if (!file)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (n > max_bytes - text.size()) {
            std::fclose(file);
            errno = EFBIG;
            return std::nullopt;
        }
        text.append(buffer, n);
    }
    const bool failed = std::ferror(file) != 0;
    const int err = errno;
    std::fclose(file);
    if (failed) {
        errno = err;
        return std::nullopt;
    }
    return text;
}

std::string read_failure_reason(int err) {
    switch (err) {
    case EINVAL:
        return "not a regular file";
    case EFBIG:
        return "too large";
    default:
        return std::strerror(err);
    }
}

const std::error_category& read_failure_category() {
    static const ReadFailureCategory category;
    return category;
}

} // namespace platform
