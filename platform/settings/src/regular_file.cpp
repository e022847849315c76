#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::FILE* open_regular_file(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO that no one writes would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    // Reads of a regular file never block; clear the flag all the same for the stdio layer.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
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

} // namespace platform
