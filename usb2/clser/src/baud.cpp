// The divisor of each supported baud-rate code.
#include "baud.h"

#include "clser/clser.h"

namespace clser {

// Gives the divisor for a baud-rate code, 48 MHz over the rate, rounded: 48,000,000 / 57,600 =
// 833.3 gives 833.
std::optional<uint16_t> baud_divisor(uint32_t code) {
    switch (code) {
    case CL_BAUDRATE_9600:
        return 5000;
    case CL_BAUDRATE_19200:
        return 2500;
    case CL_BAUDRATE_38400:
        return 1250;
    case CL_BAUDRATE_57600:
        return 833;
    case CL_BAUDRATE_115200:
        return 417;
    case CL_BAUDRATE_230400:
    case CL_BAUDRATE_460800:
    case CL_BAUDRATE_921600:
        return std::nullopt;
    default:
        // 1000 is no named code and passes through as divisor 1000; 65536 needs 17 bits and is
        // refused.
        if (code == 0 || code > 0xFFFF)
            return std::nullopt;
        return static_cast<uint16_t>(code);
    }
}

} // namespace clser
