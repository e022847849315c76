#pragma once
// A serial port that another program holds: a pseudo-terminal whose device is locked the way the
// serial-port library locks the devices it opens, as port 0 ahead of the simulated devices. Tests
// on the scripted double of the 3D camera interface tell it the port count.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "camera/device_access.h"

namespace suite3d_test {

class HeldPort {
public:
    // The port list: this port, then the simulated devices in `simulated` (','-separated).
    explicit HeldPort(const std::string& simulated) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        ::grantpt(master_);
        ::unlockpt(master_);
        path_ = ::ptsname(master_);
        holder_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_EQ(::flock(holder_, LOCK_EX | LOCK_NB), 0);
        setenv("SERLINK_PORTS", path_.c_str(), 1);
        setenv("SERLINK_SIMULATED", simulated.c_str(), 1);
        vzPortInit(&count_);
    }
    ~HeldPort() {
        ::close(holder_);
        ::close(master_);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    const std::string& path() const { return path_; }
    int count() const { return count_; }

private:
    int master_ = -1;
    int holder_ = -1;
    int count_ = 0;
    std::string path_;
};

} // namespace suite3d_test
