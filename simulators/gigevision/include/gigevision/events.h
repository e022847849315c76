#pragma once
// Events of a simulated GigE Vision device: GVCP EVENT (no data) or EVENTDATA commands sent from
// the device's address to where its message channel registers point, asking for an
// acknowledgement.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::gige::testing {
class FakeGigeCamera;
}

namespace simulators::gigevision {

struct SimulatedEvent {
    uint16_t id = 0;
    uint16_t channel = 0xFFFF; // no stream channel
    uint16_t block_id = 0;
    uint64_t timestamp = 0;
    bool with_data = false;
    std::vector<uint8_t> data;
};

// True when the host acknowledged within `timeout_ms`; false when no message channel is set or
// no acknowledgement came.
bool SendEvent(platform::gige::testing::FakeGigeCamera& fake, const std::string& from_address,
               const SimulatedEvent& event, uint32_t timeout_ms = 1000);

} // namespace simulators::gigevision
