// The serial ring's thread: bytes copied out of the transmit ring and into the receive ring,
// with the ring positions in the device's registers.
#include "gigevision/serial_ring.h"

#include "platform/gige/fake_camera.h"

#include <algorithm>
#include <chrono>

namespace simulators::gigevision {

// Runs a thread that moves bytes between two callbacks and a pair of rings in the fake camera's
// memory. The host advances the transmit head and the receive tail, and this thread the other two
// positions. Both callbacks run on that thread, and whatever they capture must outlive this
// object, whose destructor joins it.
SerialRing::SerialRing(platform::gige::testing::FakeGigeCamera& fake, uint32_t base,
                       uint32_t capacity, Receive receive, Transmit transmit)
    : fake_(fake), base_(base), capacity_(capacity), receive_(std::move(receive)),
      transmit_(std::move(transmit)) {
    fake_.write_register(base_, capacity_);
    thread_ = std::thread([this] { serve(); });
}

SerialRing::~SerialRing() {
    stop_ = true;
    thread_.join();
}

void SerialRing::serve() {
    auto& f = fake_;
    const uint32_t tx_ring = base_ + 0x100;
    const uint32_t rx_ring = tx_ring + capacity_;
    auto ring_copy = [&](uint32_t ring, uint32_t position, uint8_t* bytes, uint32_t n, bool write) {
        for (uint32_t i = 0; i < n; ++i) {
            // Positions count on without being reduced; only the access wraps. With a capacity of
            // 256, four bytes from position 254 use offsets 254, 255, 0 and 1.
            const uint32_t at = ring + (position + i) % capacity_;
            if (write)
                f.write_memory(at, bytes + i, 1);
            else
                f.read_memory(at, bytes + i, 1);
        }
    };
    while (!stop_) {
        const uint32_t tx_head = f.read_register(base_ + 0x04);
        const uint32_t tx_tail = f.read_register(base_ + 0x08);
        const uint32_t sent = std::min(tx_head - tx_tail, capacity_);
        if (sent > 0) {
            std::vector<uint8_t> bytes(sent);
            ring_copy(tx_ring, tx_tail, bytes.data(), sent, false);
            // Moved only after the copy, because it frees the space for the host to overwrite.
            f.write_register(base_ + 0x08, tx_tail + sent);
            receive_(bytes);
        }
        transmit_(pending_);
        if (!pending_.empty()) {
            const uint32_t rx_head = f.read_register(base_ + 0x0C);
            const uint32_t rx_tail = f.read_register(base_ + 0x10);
            const uint32_t room = capacity_ - std::min(rx_head - rx_tail, capacity_);
            const uint32_t n = std::min<uint32_t>(room, static_cast<uint32_t>(pending_.size()));
            ring_copy(rx_ring, rx_head, pending_.data(), n, true);
            // Published after the bytes are in place; what did not fit stays in pending_ for the
            // next pass.
            f.write_register(base_ + 0x0C, rx_head + n);
            pending_.erase(pending_.begin(), pending_.begin() + n);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace simulators::gigevision
