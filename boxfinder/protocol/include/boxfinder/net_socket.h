#pragma once
// Small POSIX socket helpers shared by the box finder's protocol code and its simulated devices.
// Every wait goes through platform/clock, so tests on the virtual clock wait no real seconds.
// All functions may run on several threads at once; a Socket is owned by one thread at a time.
#include <cstdint>
#include <string>
#include <utility>

struct sockaddr_in;

namespace boxfinder {

// An owned file descriptor, closed when the object goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { reset(); }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset();

private:
    int fd_ = -1;
};

enum class WaitResult { ready, timeout, error };

// Waits until `fd` is readable (or writable) for at most `timeout_ms` on the process clock. On
// the virtual clock a wait that sees nothing within the clock's grace period jumps to its end.
WaitResult wait_readable(int fd, uint64_t timeout_ms);
WaitResult wait_writable(int fd, uint64_t timeout_ms);

// An IPv4 socket address; `address` in host byte order.
sockaddr_in make_address(uint32_t address, uint16_t port);

// The dotted text of an address in network byte order.
std::string dotted_address(uint32_t network_order);

} // namespace boxfinder
