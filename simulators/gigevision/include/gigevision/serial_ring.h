#pragma once
// The device side of the serial port's register interface (see vazi/serial_port.h): a thread
// that takes the bytes the host puts into the transmit ring and hands them to `receive`, and puts
// what `transmit` gives into the receive ring as room allows, polled as a UART is served.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace platform::gige::testing {
class FakeGigeCamera;
}

namespace simulators::gigevision {

class SerialRing {
public:
    // Bytes from the host; bytes for the host (appended to `out`). Both run on the ring's thread.
    using Receive = std::function<void(const std::vector<uint8_t>& bytes)>;
    using Transmit = std::function<void(std::vector<uint8_t>& out)>;

    SerialRing(platform::gige::testing::FakeGigeCamera& fake, uint32_t base, uint32_t capacity,
               Receive receive, Transmit transmit);
    ~SerialRing();
    SerialRing(const SerialRing&) = delete;
    SerialRing& operator=(const SerialRing&) = delete;

private:
    void serve();

    platform::gige::testing::FakeGigeCamera& fake_;
    uint32_t base_, capacity_;
    Receive receive_;
    Transmit transmit_;
    std::vector<uint8_t> pending_; // answers the receive ring had no room for yet
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace simulators::gigevision
