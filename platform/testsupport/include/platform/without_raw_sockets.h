#pragma once
// A test's way to run code as a process without the right to open packet sockets: the calling
// thread's CAP_NET_RAW leaves its effective set until the end of the scope. Threads it starts
// meanwhile are created without it too, so a library's worker threads see what the caller sees.
//
// Threads: per thread; one object on the thread it was made on.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::testing {

class WithoutRawSockets {
public:
    WithoutRawSockets() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        ok_ = syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
        ok_ = ok_ && syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutRawSockets() { syscall(SYS_capset, &header_, saved_); }
    WithoutRawSockets(const WithoutRawSockets&) = delete;
    WithoutRawSockets& operator=(const WithoutRawSockets&) = delete;

    // False when the thread's capabilities could not be changed.
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
};

} // namespace platform::testing
