// The port over a serial device: termios rates, waits on the process clock, and one program at a
// time through an exclusive lock, with the busy port's message.
#include "platform/clock.h"
#include "platform/debuglog.h"
#include "platform/serlink.h"
#include "port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace platform::serlink {
namespace {

// Longest time a write may wait for room in the output queue.
constexpr int kWriteTimeoutMs = 2000;

speed_t standard_speed(int baud) {
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    default:
        return B0;
    }
}

// Waits for `events` on `fd` for up to `timeout_ms` on the process clock. Returns the poll's
// events when ready (also a hang-up or an error of the line), 0 on time-out, <0 on error with
// errno set. A poll that times out on a virtual clock moves it to the deadline.
int wait_ready(int fd, short events, uint64_t timeout_ms) {
    const clock::Deadline deadline(timeout_ms);
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(deadline.remaining_ms()));
        if (r > 0)
            return p.revents;
        if (r < 0 && errno != EINTR)
            return -1;
        if (r == 0) {
            if (clock::is_virtual())
                clock::advance_virtual_to(clock::now_ms() + deadline.remaining_ms());
            if (deadline.expired())
                return 0;
        }
    }
}

bool transient(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// The errors by which a line tells that its device is no longer there: a hung-up terminal and a
// pseudo-terminal whose other end closed refuse transfers with EIO, an unplugged adapter with
// ENXIO or ENODEV, and a descriptor that was closed under the port with EBADF.
bool device_went_away(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF || error == EPIPE;
}

constexpr short kLineFailed = POLLHUP | POLLERR | POLLNVAL;

// Device major numbers of the slave sides of pseudo-terminals (Unix 98 ptys).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

bool is_pseudo_terminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= kFirstPtySlaveMajor && m <= kLastPtySlaveMajor;
}

// Said whatever the debug setting: the user has to learn which program to end.
int refuse_in_use(const std::string& path) {
    std::fprintf(stderr, "serlink: %s: port in use (another program has it open)\n", path.c_str());
    return SERLINK_E_IN_USE;
}

class TermiosPort final : public Port {
public:
    explicit TermiosPort(std::string path) : path_(std::move(path)) {}
    ~TermiosPort() override {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // One program at a time: an exclusive lock on the device, taken before the line is touched,
    // so that a refused second program neither resets the line nor flushes what the first one
    // awaits. The lock binds root as well and goes with its holder, however that ends. A real
    // port is also made exclusive for programs that take no lock (not binding root); a
    // pseudo-terminal is not, since its server may keep the terminal open between clients and a
    // client that died would leave it exclusive for good.
    int open() override {
        gone_error_ = 0; // a device that went away is of the last open's line
        const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            open_error_ = errno;
            if (errno == EBUSY)
                return refuse_in_use(path_);
            debug_printf("serlink: cannot open %s: %s\n", path_.c_str(), std::strerror(errno));
            return SERLINK_E_OPEN;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            open_error_ = why == EWOULDBLOCK ? EBUSY : why;
            if (why == EWOULDBLOCK)
                return refuse_in_use(path_);
            debug_printf("serlink: cannot lock %s: %s\n", path_.c_str(), std::strerror(why));
            return SERLINK_E_OPEN;
        }
        exclusive_ = !is_pseudo_terminal(fd) && ::ioctl(fd, TIOCEXCL) == 0;
        termios tio{};
        if (tcgetattr(fd, &tio) != 0)
            return abandon(fd);
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~(CSTOPB | CRTSCTS);
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        if (tcsetattr(fd, TCSANOW, &tio) != 0)
            return abandon(fd);
        tcflush(fd, TCIOFLUSH);
        fd_ = fd;
        baud_ = 9600;
        open_ = true;
        open_error_ = 0;
        return 0;
    }

    // Gives up a device that was opened and locked but cannot be set up (ENOTTY: no terminal).
    int abandon(int fd) {
        open_error_ = errno;
        debug_printf("serlink: cannot set up %s: %s\n", path_.c_str(), std::strerror(errno));
        if (exclusive_)
            ::ioctl(fd, TIOCNXCL);
        exclusive_ = false;
        ::close(fd);
        return SERLINK_E_OPEN;
    }

    int close() override {
        if (!open_)
            return 0;
        if (exclusive_)
            ::ioctl(fd_, TIOCNXCL);
        exclusive_ = false;
        const int r = ::close(fd_);
        fd_ = -1;
        open_ = false;
        return r == 0 ? 1 : 0;
    }

    int read(uint8_t* buffer, int count, int timeout_ms) override {
        if (gone_error_ != 0)
            return SERLINK_E_GONE;
        const clock::Deadline deadline(static_cast<uint64_t>(timeout_ms < 0 ? 0 : timeout_ms));
        int got = 0;
        bool line_failed = false;
        while (got < count) {
            const ssize_t n = ::read(fd_, buffer + got, static_cast<size_t>(count - got));
            if (n > 0) {
                got += static_cast<int>(n);
                continue;
            }
            if (n < 0 && !transient(errno))
                return failed(errno, got);
            // The poll said the line hung up and the read that followed found nothing left.
            if (line_failed)
                return went_away(EIO, got);
            if (deadline.expired())
                break;
            const int r = wait_ready(fd_, POLLIN, deadline.remaining_ms());
            if (r < 0)
                return failed(errno, got);
            if (r == 0)
                break;
            // Read once more all the same: what arrived before the hang-up is still the answer.
            line_failed = (r & kLineFailed) != 0;
        }
        return got;
    }

    int write(const uint8_t* buffer, int count) override {
        if (gone_error_ != 0)
            return SERLINK_E_GONE;
        int sent = 0;
        bool line_failed = false;
        while (sent < count) {
            const ssize_t n = ::write(fd_, buffer + sent, static_cast<size_t>(count - sent));
            if (n > 0) {
                sent += static_cast<int>(n);
                continue;
            }
            if (n < 0 && !transient(errno))
                return failed(errno, 0);
            if (line_failed)
                return went_away(EIO, 0);
            const int r = wait_ready(fd_, POLLOUT, kWriteTimeoutMs);
            if (r < 0)
                return failed(errno, 0);
            if (r == 0)
                return SERLINK_E_IO; // the output queue stayed full
            line_failed = (r & kLineFailed) != 0;
        }
        return sent;
    }

    int set_baud(int baud) override {
        if (gone_error_ != 0)
            return SERLINK_E_GONE;
        if (baud_bit(baud) < 0)
            return SERLINK_E_BAUD;
        int r = 0;
        const speed_t speed = standard_speed(baud);
        if (speed != B0) {
            termios tio{};
            r = tcgetattr(fd_, &tio);
            if (r == 0) {
                cfsetispeed(&tio, speed);
                cfsetospeed(&tio, speed);
                r = tcsetattr(fd_, TCSANOW, &tio);
            }
        } else {
            r = set_arbitrary_rate(fd_, baud);
        }
        if (r != 0) {
            // A line whose device went away refuses its settings too: that is no rate's fault.
            if (device_went_away(errno))
                return went_away(errno, 0);
            debug_printf("serlink: %s refuses %d baud: %s\n", path_.c_str(), baud,
                         std::strerror(errno));
            return SERLINK_E_BAUD;
        }
        baud_ = baud;
        return 0;
    }

    int supported_mask() const override { return SERLINK_BAUD_ALL; }
    std::string manufacturer() const override { return "Serial port"; }
    std::string name() const override { return path_; }
    int type() const override { return SERLINK_TYPE_SERIAL; }

private:
    // A transfer that failed with `error`: the device went away, or another failure of the line.
    int failed(int error, int got) {
        if (device_went_away(error))
            return went_away(error, got);
        debug_printf("serlink: %s: %s\n", path_.c_str(), std::strerror(error));
        return SERLINK_E_IO;
    }

    // Bytes that arrived before the device went (`got`) are given first; every later call tells
    // that it went. The reason stays after a close, for the message that follows; an open clears
    // it.
    int went_away(int error, int got) {
        gone_error_ = error;
        debug_printf("serlink: %s: the device went away: %s\n", path_.c_str(),
                     std::strerror(error));
        return got > 0 ? got : SERLINK_E_GONE;
    }

    std::string path_;
    int fd_ = -1;
    bool exclusive_ = false; // TIOCEXCL set by this open
};

} // namespace

std::unique_ptr<Port> make_termios_port(const std::string& path) {
    return std::make_unique<TermiosPort>(path);
}

} // namespace platform::serlink
