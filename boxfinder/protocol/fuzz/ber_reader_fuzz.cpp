// libFuzzer target: any datagram through the BER reader and the device-server walk.
#include "boxfinder/ber_reader.h"
#include "boxfinder/snmp_request.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    boxfinder::BerElementList list;
    if (boxfinder::ReadBerElement(data, size, list) == 0) {
        for (const auto& e : list) {
            if (e.tag == 0x04 && e.has_value && e.length != e.value.size() + 1)
                __builtin_trap();
        }
        (void)boxfinder::ReadSerialServerReply(list);
    }
    return 0;
}
