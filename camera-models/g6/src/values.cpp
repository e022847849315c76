// The Tesk-G6 analog gain of the J7 models (no 1x), the two black-level offsets, the interface
// text and the GenICam binning and offset placeholders.
#include "camera/status_codes.h"
#include "g6/g6.h"
#include "g6/handlers.h"
#include "models/access.h"

using namespace models;

namespace {

constexpr uint32_t kAnalogGain = 0x122;    // bits 8..10
constexpr uint32_t kVoltageOffset = 0x170; // high byte, signed
constexpr uint32_t kBlackLevelOffset = 0x3001;

// The register's high byte replaced by `high` (its low 8 bits).
StatusCode write_high_byte(int port, uint32_t address, int32_t mask, int32_t high) {
    int32_t word = 0;
    VZ_TRY(read_word(port, address, &word));
    word = (word & ~(mask << 8)) | (high & mask) << 8;
    return write_word(port, address, word);
}

} // namespace

StatusCode g6_get_analogGain(int port, VZValue* value) {
    int32_t word = 0;
    VZ_TRY(read_word(port, kAnalogGain, &word));
    value->value.i = word >> 8 & 7;
    return 0;
}

StatusCode g6_set_analogGain(int port, const VZValue* value) {
    // These sensors have no usable 1x gain: its code becomes the next one.
    const int32_t code = value->value.i <= 0 ? 1 : value->value.i;
    VZ_TRY(write_high_byte(port, kAnalogGain, 7, code));
    writable(value)->value.i = code;
    return camera::status::kAffectedOther;
}

StatusCode g6_get_voltagesBlackleveloffset(int port, VZValue* value) {
    int32_t word = 0;
    VZ_TRY(read_word(port, kVoltageOffset, &word));
    value->value.i = static_cast<int8_t>(word >> 8);
    return 0;
}

StatusCode g6_set_voltagesBlackleveloffset(int port, const VZValue* value) {
    return write_high_byte(port, kVoltageOffset, 0xFF, value->value.i);
}

StatusCode g6_get_Blackleveloffset(int port, VZValue* value) {
    uint8_t b = 0;
    VZ_TRY(vzRead(port, kBlackLevelOffset, &b, 1));
    value->value.i = static_cast<int8_t>(b);
    return 0;
}

StatusCode g6_set_Blackleveloffset(int port, const VZValue* value) {
    const auto b = static_cast<uint8_t>(value->value.i);
    return vzWrite(port, kBlackLevelOffset, &b, 1);
}

StatusCode g6_get_genicamBinningHorizontal(int, VZValue*) {
    return 0;
}

StatusCode g6_set_genicamBinningHorizontal(int, const VZValue*) {
    return 0;
}

StatusCode g6_get_genicamBlackLevelOffset(int, VZValue*) {
    return 0;
}

StatusCode g6_set_genicamBlackLevelOffset(int, const VZValue*) {
    return 0;
}
