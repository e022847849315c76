// The pseudo-terminal line: the slave held open in raw packet mode, a new client told apart by
// its flush, the client's bytes to the device, and answers sent at the rate the client set.
#include "pty_line.h"

#include "line_rate.h"
#include "platform/clock.h"
#include "platform/serlink_simulator.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace camsim {
namespace {

// Bits on the line per byte: start, eight data bits, stop.
constexpr uint64_t kBitsPerByte = 10;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

PtyLine::PtyLine(std::string name, platform::serlink::SimulatedDevice& device)
    : name_(std::move(name)), device_(device) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0)
        fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        ::close(master_);
        fail("unlockpt");
    }
    char path[128] = {};
    if (::ptsname_r(master_, path, sizeof path) != 0) {
        ::close(master_);
        fail("ptsname");
    }
    path_ = path;
    // Packet mode tells a client's flush apart from its data: every serial-port open flushes, so
    // it marks a new client.
    int on = 1;
    if (::ioctl(master_, TIOCPKT, &on) != 0) {
        ::close(master_);
        fail("TIOCPKT");
    }
    // Holding the slave open keeps the line up between clients and lets camsim read the rate a
    // client set; raw from the start, so nothing is echoed or translated before a client opens.
    slave_ = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) {
        ::close(master_);
        fail(std::string("open ") + path);
    }
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
}

PtyLine::~PtyLine() {
    ::close(slave_);
    ::close(master_);
}

void PtyLine::read_client() {
    uint8_t buffer[4097];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        if (buffer[0] != TIOCPKT_DATA) {
            if (buffer[0] & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE))
                client_opened();
            continue;
        }
        // The rate in force when the bytes arrive: a client changes it only between transfers.
        device_.receive(buffer + 1, static_cast<size_t>(n - 1), line_rate(slave_));
    }
    collect_answers();
}

// What the device still had for the last client is lost with it, and the device learns that a
// new client took the line (the last one's end shows only now).
void PtyLine::client_opened() {
    collect_answers();
    pending_.clear();
    line_free_us_ = 0;
    device_.port_closed();
    device_.port_opened();
}

void PtyLine::collect_answers() {
    const int rate = std::max(line_rate(slave_), 1);
    const uint64_t now_us = platform::clock::now_ms() * 1000;
    uint8_t buffer[4096];
    for (size_t n; (n = device_.transmit(buffer, sizeof buffer)) > 0;) {
        const uint64_t start = std::max(now_us, line_free_us_);
        line_free_us_ = start + n * kBitsPerByte * 1000000 / static_cast<uint64_t>(rate);
        pending_.push_back({std::string(reinterpret_cast<char*>(buffer), n), line_free_us_});
    }
}

uint64_t PtyLine::send_due(uint64_t now_ms) {
    collect_answers();
    while (!pending_.empty()) {
        Burst& b = pending_.front();
        if (b.due_us > now_ms * 1000)
            return (b.due_us + 999) / 1000;
        // What the client's input queue cannot take (nobody reads) is lost, as on a real line.
        ssize_t n;
        do
            n = ::write(master_, b.bytes.data(), b.bytes.size());
        while (n < 0 && errno == EINTR);
        pending_.pop_front();
    }
    return 0;
}

} // namespace camsim
