// The 16 ADC channels' offset and gain corrections and their backup copies: one getter and one
// setter per coding over the register table; the numbered entry points only pick a table row.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "models/access.h"
#include "models/fixed_point.h"
#include "registers.h"

using namespace g6h3;

namespace {

// Reads and writes the offset and gain registers of ADC channels 0 to 15, in a working and a
// backup set. A macro stamps out the entry points, which pass a set and a channel to four shared
// helpers; these work out the register address and convert between the register's coding and the
// caller's value. Offsets go through the sign-magnitude pair defined further down, gains through
// the fixed-point conversions. A write sits between lock_update_register and update_register,
// while a read needs neither.
enum Set { kWorkingOffset, kBackupOffset, kWorkingGain, kBackupGain };
// Indexed by Set, so the order here must follow the enumerators.
constexpr uint32_t kBase[] = {0x174, 0x300C, 0x360, 0x302C};

// Registers lie two bytes apart: channel 3 of the working offsets is at 0x174 + 2 * 3 = 0x17A. The
// channel is not range-checked, so callers must stay within 0 to 15.
uint32_t address(Set set, int channel) {
    return kBase[set] + 2 * static_cast<uint32_t>(channel);
}

StatusCode get_offset(int port, Set set, int channel, VZValue* value) {
    int32_t raw = 0;
    VZ_TRY(read_bytes(port, address(set, channel), 2, &raw));
    value->value.i = offset_value(raw);
    return 0;
}

StatusCode set_offset(int port, Set set, int channel, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(write_bytes(port, address(set, channel), 2, offset_code(value->value.i)));
    VZ_TRY(update_register(port));
    return 0;
}

StatusCode get_gain(int port, Set set, int channel, VZValue* value) {
    int32_t raw = 0;
    VZ_TRY(read_bytes(port, address(set, channel), 2, &raw));
    // The 4 and 12 must match those in set_gain, or a gain would read back different from the one
    // written.
    return fixPoint2Float(4, 12, raw, &value->value.f);
}

StatusCode set_gain(int port, Set set, int channel, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t raw = 0;
    VZ_TRY(Float2fixPoint(4, 12, value->value.f, &raw));
    // Keeps just the 16 bits that the two-byte register holds.
    VZ_TRY(write_bytes(port, address(set, channel), 2, raw & 0xFFFF));
    VZ_TRY(update_register(port));
    return 0;
}

} // namespace

// Magnitudes run up to 1023, and higher bits are dropped: -5 becomes 0x405, while 1025 becomes 1.
int32_t g6h3::offset_code(int32_t v) {
    return v < 0 ? ((-v) & 0x3FF) | 0x400 : v & 0x3FF;
}

// Undoes offset_code: 0x405 gives -5. Bits above 10 are ignored, and a sign bit with zero
// magnitude (0x400) reads as plain 0.
int32_t g6h3::offset_value(int32_t code) {
    const int32_t magnitude = code & 0x3FF;
    return code & 0x400 ? -magnitude : magnitude;
}

// The argument is both pasted into the handler names and passed on as the channel, so it must be a
// plain decimal literal; a named constant would end up in the name unexpanded.
#define VZ_G6H3_ADC_CHANNEL(n)                                                                     \
    StatusCode g6h3_get_adcOffset##n(int p, VZValue* v) {                                          \
        return get_offset(p, kWorkingOffset, n, v);                                                \
    }                                                                                              \
    StatusCode g6h3_set_adcOffset##n(int p, const VZValue* v) {                                    \
        return set_offset(p, kWorkingOffset, n, v);                                                \
    }                                                                                              \
    StatusCode g6h3_get_backupADCOffset##n(int p, VZValue* v) {                                    \
        return get_offset(p, kBackupOffset, n, v);                                                 \
    }                                                                                              \
    StatusCode g6h3_set_backupADCOffset##n(int p, const VZValue* v) {                              \
        return set_offset(p, kBackupOffset, n, v);                                                 \
    }                                                                                              \
    StatusCode g6h3_get_adcGain##n(int p, VZValue* v) {                                            \
        return get_gain(p, kWorkingGain, n, v);                                                    \
    }                                                                                              \
    StatusCode g6h3_set_adcGain##n(int p, const VZValue* v) {                                      \
        return set_gain(p, kWorkingGain, n, v);                                                    \
    }                                                                                              \
    StatusCode g6h3_get_backupADCGain##n(int p, VZValue* v) {                                      \
        return get_gain(p, kBackupGain, n, v);                                                     \
    }                                                                                              \
    StatusCode g6h3_set_backupADCGain##n(int p, const VZValue* v) {                                \
        return set_gain(p, kBackupGain, n, v);                                                     \
    }

// Channel 15 is the last that fits: its backup offset is at 0x302A, and one channel more would
// land on 0x302C, the backup gain of channel 0.
VZ_G6H3_ADC_CHANNEL(0)
VZ_G6H3_ADC_CHANNEL(1)
VZ_G6H3_ADC_CHANNEL(2)
VZ_G6H3_ADC_CHANNEL(3)
VZ_G6H3_ADC_CHANNEL(4)
VZ_G6H3_ADC_CHANNEL(5)
VZ_G6H3_ADC_CHANNEL(6)
VZ_G6H3_ADC_CHANNEL(7)
VZ_G6H3_ADC_CHANNEL(8)
VZ_G6H3_ADC_CHANNEL(9)
VZ_G6H3_ADC_CHANNEL(10)
VZ_G6H3_ADC_CHANNEL(11)
VZ_G6H3_ADC_CHANNEL(12)
VZ_G6H3_ADC_CHANNEL(13)
VZ_G6H3_ADC_CHANNEL(14)
VZ_G6H3_ADC_CHANNEL(15)
