// The atomic writer: a temporary file beside the file a save replaces, with the umask's or the
// old file's mode, written, flushed and renamed over it (or copied into a file with several
// names), every failed step named; the saves in progress, for a program that is ended before
// they are done; and the making of the folders a save goes into.
#include "platform/atomic_file.h"

#include "save_target.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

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

// Writes all of `bytes` to `fd` at `offset`; false with errno set when a write fails.
bool write_all_at(int fd, const char* bytes, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Copies the bytes [begin, end) of `from` to the same place in `to`; false with errno set.
bool copy_range(int from, int to, off_t begin, off_t end) {
    std::vector<char> buffer(1 << 16);
    while (begin < end) {
        const size_t want = static_cast<size_t>(std::min<off_t>(end - begin, buffer.size()));
        const ssize_t n = ::pread(from, buffer.data(), want, begin);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // the finished copy is shorter than it was a moment ago
            return false;
        }
        if (!write_all_at(to, buffer.data(), static_cast<size_t>(n), begin))
            return false;
        begin += n;
    }
    return true;
}

// The temporary files of the saves in progress, for a program that is ended before they are
// done. In static storage and never destroyed, as a save may end in a static object's
// destructor; it holds no memory while no save is under way, since a plug-in that carries its
// own copy may be unloaded.
struct InProgress {
    std::mutex mutex;
    std::vector<std::filesystem::path> temporaries;
    bool ending = false;
};
union KeptInProgress {
    InProgress saves;
    KeptInProgress() : saves() {}
    ~KeptInProgress() {}
};
InProgress& in_progress() {
    static KeptInProgress kept;
    return kept.saves;
}

// The save is done with its temporary file (renamed, removed or kept on purpose).
void forget(const std::filesystem::path& temporary) {
    InProgress& saves = in_progress();
    std::lock_guard lock(saves.mutex);
    auto& t = saves.temporaries;
    t.erase(std::remove(t.begin(), t.end(), temporary), t.end());
    if (t.empty())
        std::vector<std::filesystem::path>().swap(t);
}

} // namespace

FileReplacement::FileReplacement(const std::filesystem::path& target, unsigned max_mode)
    : given_(target), target_(detail::final_target(target)) {
    int suffix = 0;
    std::string name = detail::temporary_template(target_, suffix);
    const std::string beside =
        "cannot create a temporary file beside " + target_.string() +
        (target_ == given_ ? "" : " (where the link " + given_.string() + " leads)");
    {
        // Made and noted in one step: a program ended meanwhile removes it or never makes it.
        InProgress& saves = in_progress();
        std::lock_guard lock(saves.mutex);
        if (saves.ending)
            throw AtomicWriteError::refusal_at_exit(Step::create,
                                                    beside + ": the program is ending");
        fd_ = ::mkostemps(name.data(), suffix, O_CLOEXEC);
        if (fd_ < 0)
            fail(Step::create, errno, beside);
        temporary_ = name;
        saves.temporaries.push_back(temporary_);
    }
    // mkostemps makes the file 0600.
    struct stat old {};
    mode_ = ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~current_umask());
    mode_ &= max_mode;
    ::fchmod(fd_, mode_);
}

FileReplacement::~FileReplacement() {
    if (done_)
        return;
    if (fd_ >= 0)
        ::close(fd_);
    ::unlink(temporary_.c_str());
    forget(temporary_);
}

void FileReplacement::commit() {
    {
        // A program that is ending replaces nothing, though a writer by path made its temporary
        // file again after the end removed it.
        InProgress& saves = in_progress();
        std::lock_guard lock(saves.mutex);
        if (saves.ending) {
            ::unlink(temporary_.c_str());
            throw AtomicWriteError::refusal_at_exit(
                Step::replace, "cannot replace " + target_.string() + ": the program is ending");
        }
    }
    const std::string written = "cannot write " + target_.string();
    // The writer may have replaced the file it was given: what now has the name is flushed.
    struct stat own {
    }, named{};
    if (::stat(temporary_.c_str(), &named) != 0)
        fail(Step::write, errno, written);
    if (::fstat(fd_, &own) != 0 || own.st_ino != named.st_ino || own.st_dev != named.st_dev) {
        const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            fail(Step::write, errno, written);
        ::close(fd_);
        fd_ = fd;
    }
    ::fchmod(fd_, mode_);
    if (::fsync(fd_) != 0)
        fail(Step::write, errno, written);

    struct stat old {};
    const bool several_names =
        ::lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink > 1;
    if (!several_names) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail(Step::write, errno, written);
        if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            fail(Step::replace, errno, "cannot replace " + target_.string());
        done_ = true;
        forget(temporary_);
        return;
    }

    // A rename would give this name a file of its own and leave the other names with the old
    // bytes: the finished copy goes into the file itself.
    const int to = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (to < 0)
        fail(Step::replace, errno, "cannot write " + target_.string() + " in place");
    struct stat now {};
    const off_t size = named.st_size;
    if (::fstat(to, &now) != 0 || ((now.st_mode & 07777) != mode_ && ::fchmod(to, mode_) != 0)) {
        const int err = errno;
        ::close(to);
        fail(Step::replace, err, "cannot set the mode of " + target_.string());
    }
    // What grows goes on first, past the old end: when the disk has no room for it, cutting it
    // off again leaves the file as it was.
    if (size > now.st_size && (!copy_range(fd_, to, now.st_size, size) || ::fdatasync(to) != 0)) {
        const int err = errno;
        (void)!::ftruncate(to, now.st_size);
        ::close(to);
        fail(Step::write, err, written);
    }
    if (!copy_range(fd_, to, 0, std::min(size, now.st_size)) || ::ftruncate(to, size) != 0 ||
        ::fsync(to) != 0) {
        const int err = errno;
        ::close(to);
        // The old bytes are partly overwritten: the new ones are not lost with them.
        ::close(fd_);
        fd_ = -1;
        done_ = true;
        forget(temporary_);
        fail(Step::write, err,
             written + " in place; its new contents are kept in " + temporary_.string());
    }
    if (::close(to) != 0)
        fail(Step::write, errno, written);
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    done_ = true;
    forget(temporary_);
}

void abandon_saves_for_exit() {
    InProgress& saves = in_progress();
    std::lock_guard lock(saves.mutex);
    saves.ending = true;
    for (const std::filesystem::path& temporary : saves.temporaries)
        ::unlink(temporary.c_str());
    std::vector<std::filesystem::path>().swap(saves.temporaries);
}

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           unsigned max_mode) {
    FileReplacement file(path, max_mode);
    if (!write_all_at(file.fd(), bytes.data(), bytes.size(), 0))
        fail(Step::write, errno, "cannot write " + path.string());
    file.commit();
}

void write_file_atomically_with(const std::filesystem::path& path,
                                const std::function<void(const std::filesystem::path&)>& write) {
    FileReplacement file(path);
    write(file.path());
    file.commit();
}

void create_folders_for(const std::filesystem::path& file) {
    // From the deepest folder that is there, down: the first one that cannot be made is named.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path folder = file.parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                fail(Step::create, ENOTDIR, "cannot create a folder in " + folder.string());
            break;
        }
        if (errno != ENOENT)
            fail(Step::create, errno, "cannot create " + folder.string());
        missing.push_back(folder);
        if (folder == folder.parent_path())
            break;
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
        if (::mkdir(folder->c_str(), 0777) != 0 && errno != EEXIST)
            fail(Step::create, errno, "cannot create " + folder->string());
}

} // namespace platform
