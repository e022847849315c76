#pragma once
// A simulated device on a pseudo-terminal served by a thread of the test, whose line the test
// hangs up at a chosen moment: when the client has sent given bytes, the terminal's other end is
// closed before the device takes them, as when camsim ends or an adapter is pulled.
#include "platform/serlink_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace simulators::testing {

class PtyDevice {
public:
    using Bytes = std::vector<uint8_t>;

    // Serves `device` on a new pseudo-terminal; `rate` gives the rate the device hears the
    // client's bytes at (a terminal carries every byte whatever rate the client set). When the
    // bytes heard so far hold `hang_up_on` (not empty), the line hangs up before the device takes
    // them. (A hang-up also drops what the client had not yet read, so a moment after an answer
    // is told by the client's next request.)
    PtyDevice(std::unique_ptr<platform::serlink::SimulatedDevice> device, std::function<int()> rate,
              Bytes hang_up_on = {})
        : device_(std::move(device)), rate_(std::move(rate)), hang_up_on_(std::move(hang_up_on)) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        char path[128] = {};
        if (::ptsname_r(master_, path, sizeof path) != 0)
            return;
        path_ = path;
        // Held open so that the line stays up between the client's opens (a wrapper's and then
        // the plug-in's) until the test hangs it up.
        keep_slave_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
        thread_ = std::thread([this] { serve(); });
    }
    ~PtyDevice() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        hang_up();
    }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // The terminal's device path, "" when none could be made.
    const std::string& path() const { return path_; }
    // Whether the line was hung up by its bytes.
    bool hung_up() const { return hung_up_; }

private:
    void serve() {
        while (!stop_ && !hung_up_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN))
                continue;
            uint8_t buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            heard_.insert(heard_.end(), buffer, buffer + n);
            if (!hang_up_on_.empty() &&
                std::search(heard_.begin(), heard_.end(), hang_up_on_.begin(), hang_up_on_.end()) !=
                    heard_.end()) {
                hang_up();
                return;
            }
            device_->receive(buffer, static_cast<size_t>(n), rate_());
            while (const size_t out = device_->transmit(buffer, sizeof buffer))
                (void)!::write(master_, buffer, out);
        }
    }

    void hang_up() {
        hung_up_ = true; // before the client can see it
        if (master_ >= 0)
            ::close(master_);
        if (keep_slave_ >= 0)
            ::close(keep_slave_);
        master_ = keep_slave_ = -1;
    }

    std::unique_ptr<platform::serlink::SimulatedDevice> device_;
    std::function<int()> rate_;
    Bytes hang_up_on_;
    Bytes heard_;
    int master_ = -1;
    int keep_slave_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hung_up_{false};
    std::thread thread_;
};

} // namespace simulators::testing
