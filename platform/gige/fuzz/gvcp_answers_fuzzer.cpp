// GVCP answers of any content to the discovery and force-IP requests: one byte that picks the
// request, then the answer packet, which is taken as the answer to the request id it carries.
#include <cstdint>

#include "platform/gige/gvcp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t* packet = data + 1;
    const size_t n = size - 1;
    const uint16_t id = n >= 8 ? static_cast<uint16_t>(packet[6] << 8 | packet[7]) : 0;
    if (data[0] & 1) {
        platform::gige::Status status = 0;
        platform::gige::gvcp::read_force_ip_ack(packet, n, id, status);
    } else {
        platform::gige::gvcp::DiscoveredDevice device;
        platform::gige::gvcp::read_discovery_ack(packet, n, id, device);
    }
    return 0;
}
