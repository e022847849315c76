#pragma once
// While it lives, no file of this process may grow past a number of bytes: a write beyond fails
// with EFBIG, as on a full disk, while files can still be created and renamed. Needs no rights,
// so it serves where a small file system cannot be mounted (a process with threads).
#include <csignal>
#include <sys/resource.h>

namespace platform::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit holds.
    bool set() const { return set_; }

private:
    rlimit old_{};
    void (*old_signal_)(int) = SIG_DFL;
    bool set_ = false;
};

} // namespace platform::testing
