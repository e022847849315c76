#pragma once
// One simulated device on a pseudo-terminal. The client opens the terminal's device path (the
// slave) as a serial port; camsim keeps the slave open as well, so the line survives a client
// that goes and the device keeps its state for the next one. What a client writes reaches the
// device at the rate the client set on its end; the device's answers go back no faster than that
// rate carries them.
#include <cstdint>
#include <deque>
#include <string>

namespace platform::serlink {
class SimulatedDevice;
}

namespace camsim {

class PtyLine {
public:
    // Opens a new pseudo-terminal for `device` (not owned); throws std::runtime_error.
    PtyLine(std::string name, platform::serlink::SimulatedDevice& device);
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    int fd() const { return master_; } // poll for input

    // Takes what the client wrote and hands it to the device.
    void read_client();
    // Moves the device's answers to the client as far as the line's timing allows; returns the
    // time (process clock, ms) at which more is due, or 0 when nothing waits.
    uint64_t send_due(uint64_t now_ms);

private:
    void collect_answers();
    void client_opened();

    std::string name_;
    platform::serlink::SimulatedDevice& device_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    struct Burst {
        std::string bytes;
        uint64_t due_us;
    };
    std::deque<Burst> pending_;
    uint64_t line_free_us_ = 0; // when the last queued answer has left the line
};

} // namespace camsim
