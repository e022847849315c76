#pragma once
// The UART divisors of the serial library's baud-rate codes, and the codes it supports.
#include <cstdint>
#include <optional>

namespace clser {

// The 16-bit divisor of the 48 MHz UART clock for a baud-rate code (other values are taken as the
// divisor itself); none for the codes the UART cannot reach and for values no divisor holds.
std::optional<uint16_t> baud_divisor(uint32_t code);
constexpr uint32_t kSupportedBaudRates = 0x1F;

} // namespace clser
