// Saving and opening the library's files: an existing target replaced only when it is a regular
// file the user may write, saves through the atomic writer, reads from regular files only.
#include "file_io.h"

#include "internal.h"

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vzc::files {

namespace {

// What is at `path` already may be replaced: nothing, or a regular file the caller may write
// (a FIFO, a folder or a device is never replaced, nor a file the user made read-only).
uint32_t check_existing(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0)
        return errno == ENOENT ? 0 : code::open_file_failed;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return code::open_file_failed;
    }
    return ::access(path, W_OK) == 0 ? 0 : code::open_file_failed;
}

} // namespace

uint32_t check_target(const char* path) {
    if (const uint32_t refused = check_existing(path); refused != 0)
        return refused;
    // The temporary file of the save can be made where the save puts it (beside the file a
    // link leads to); made and removed again.
    try {
        platform::FileReplacement probe(path);
    } catch (const platform::AtomicWriteError& e) {
        errno = e.code().value();
        return code::open_file_failed;
    }
    return 0;
}

uint32_t save(const char* path, std::string_view bytes, uint32_t write_failed) {
    if (const uint32_t refused = check_existing(path); refused != 0)
        return refused;
    try {
        platform::write_file_atomically(path, bytes);
    } catch (const platform::AtomicWriteError& e) {
        errno = e.code().value();
        return e.target_not_created() ? code::open_file_failed : write_failed;
    } catch (const std::exception&) {
        errno = EIO;
        return write_failed;
    }
    return 0;
}

std::FILE* open_input(const char* path) {
    return platform::open_regular_file(path);
}

} // namespace vzc::files
