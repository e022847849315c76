// The port over a simulated device: reads take what the device has ready at once, writes and
// rate changes go straight to it.
#include "platform/clock.h"
#include "platform/serlink.h"
#include "platform/serlink_simulator.h"
#include "port.h"

namespace platform::serlink {

SimulatedDevice::~SimulatedDevice() = default;

int SimulatedDevice::port_type() const {
    return SERLINK_TYPE_SIMULATED;
}

namespace {

class SimulatedPort final : public Port {
public:
    SimulatedPort(std::string name, std::unique_ptr<SimulatedDevice> device)
        : name_(std::move(name)), device_(std::move(device)) {}

    int open() override {
        baud_ = 9600;
        open_ = true;
        device_->port_opened();
        return 0;
    }
    int close() override {
        if (!open_)
            return 0;
        open_ = false;
        device_->port_closed();
        return 1;
    }
    // The device answers at once: a read takes what is ready, and a read that finds nothing
    // returns 0 at once. On a virtual clock the time-out still passes, so time-based behaviour
    // of the device (and of the caller) stays consistent.
    int read(uint8_t* buffer, int count, int timeout_ms) override {
        const size_t n = device_->transmit(buffer, static_cast<size_t>(count));
        if (n == 0 && timeout_ms > 0 && clock::is_virtual())
            clock::advance_virtual_to(clock::now_ms() + static_cast<uint64_t>(timeout_ms));
        return static_cast<int>(n);
    }
    int write(const uint8_t* buffer, int count) override {
        device_->receive(buffer, static_cast<size_t>(count), baud_);
        return count;
    }
    int set_baud(int baud) override {
        const int bit = baud_bit(baud);
        if (bit < 0 || !(supported_mask() & (1 << bit)))
            return SERLINK_E_BAUD;
        baud_ = baud;
        return 0;
    }
    int supported_mask() const override { return device_->supported_baud_mask(); }
    int status() const override { return device_->port_status(); }
    std::string manufacturer() const override { return device_->manufacturer(); }
    std::string name() const override { return "Simulated camera (" + name_ + ")"; }
    int type() const override { return device_->port_type(); }
    SimulatedDevice* simulated() override { return device_.get(); }

private:
    std::string name_;
    std::unique_ptr<SimulatedDevice> device_;
};

} // namespace

std::unique_ptr<Port> make_simulated_port(const std::string& name,
                                          std::unique_ptr<SimulatedDevice> device) {
    return std::make_unique<SimulatedPort>(name, std::move(device));
}

} // namespace platform::serlink
