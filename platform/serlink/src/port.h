#pragma once
// One port of the port list: a device path driven through termios, or a simulated device.
#include <cstdint>
#include <memory>
#include <string>

namespace platform::serlink {

class SimulatedDevice;

class Port {
public:
    virtual ~Port() = default;
    virtual int open() = 0;
    virtual int close() = 0; // 1 success, 0 failure
    virtual int read(uint8_t* buffer, int count, int timeout_ms) = 0;
    virtual int write(const uint8_t* buffer, int count) = 0;
    virtual int set_baud(int baud) = 0;
    virtual int supported_mask() const = 0;
    virtual int status() const { return 0; }
    virtual std::string manufacturer() const = 0;
    virtual std::string name() const = 0;
    virtual int type() const = 0;
    virtual SimulatedDevice* simulated() { return nullptr; }

    bool is_open() const { return open_; }
    int baud() const { return baud_; }
    // The system's error number of the last failed open (0 after one that succeeded, or when
    // the failure was no system call's).
    int open_error() const { return open_error_; }
    // The system's error number that told the device went away (SERLINK_E_GONE), 0 while it is
    // there; cleared by the next open.
    int gone_error() const { return gone_error_; }

protected:
    bool open_ = false;
    int baud_ = 9600;
    int open_error_ = 0;
    int gone_error_ = 0;
};

std::unique_ptr<Port> make_termios_port(const std::string& path);
std::unique_ptr<Port> make_simulated_port(const std::string& name,
                                          std::unique_ptr<SimulatedDevice> device);

// The rate table shared by both kinds: bit index of a rate in the mask, -1 when not offered.
int baud_bit(int baud);

// Sets an arbitrary rate on a terminal through the kernel's termios2 interface.
int set_arbitrary_rate(int fd, int baud);

} // namespace platform::serlink
