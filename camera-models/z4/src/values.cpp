// Tesk-Z4 offsets and gains: 19-bit two's-complement offsets in quarters, the pre fine gain in
// 4.12 fixed point, each with its backup copy, the black-sun switch and the factory dump.
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/fixed_point.h"
#include "models/table_files.h"
#include "z4/handlers.h"
#include "z4/tokens.h"
#include "z4/z4.h"

#include <iterator>
#include <vector>

using namespace models;
using namespace z4;
using camera::status::kAffectedOther;

namespace {

// Converts offsets and gains between user values and packed register bytes, switches black-sun
// detection and collects the registers for the dump. The pre-digital offset and pre fine gain
// handlers and their backup twins only choose an address; one getter and one setter per kind do
// the work. The digital offset goes through its tree token instead, but offset_of decodes it too.
// Offset and gain setters call lock_update_register before their first write and update_register
// after the last, so the bytes of one value belong to one update.
constexpr uint32_t kPreDigitalOffset = 0x110;
constexpr uint32_t kBackupPreDigitalOffset = 0x300B;
constexpr uint32_t kPreFineGain = 0x113;
constexpr uint32_t kBackupPreFineGain = 0x300E;
constexpr uint32_t kBlackSun = 0x85;
constexpr uint8_t kBlackSunOff = 0x80;

// Bits 0..18 as a signed value, in quarters.
int32_t offset_of(uint32_t raw) {
    // Bit 18 is the sign: 0x7FFF4 is above 0x3FFFF, so it becomes -12 quarters and then -3. Values
    // from -65536 to 65535 survive a round trip; 65536 would be stored as 0x40000 and read back as
    // -65536.
    int32_t v = static_cast<int32_t>(raw & 0x7FFFF);
    if (v > 0x3FFFF)
        v -= 0x80000;
    return v >> 2;
}

StatusCode get_offset_at(int port, uint32_t address, VZValue* value) {
    uint8_t b[4] = {};
    VZ_TRY(vzRead(port, address, b, 4));
    // The fourth byte is not part of the offset: 0x113 and 0x300E are where the matching gain
    // starts. offset_of masks it off together with bits 19 to 23.
    value->value.i = offset_of(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    return 0;
}

StatusCode set_offset_at(int port, uint32_t address, int32_t value) {
    VZ_TRY(lock_update_register(port));
    // Unsigned arithmetic wraps negative values into two's complement: -3 becomes 0xFFFFFFF4, sent
    // as F4 FF and then FF. Just three bytes go out, since a fourth would overwrite the low byte
    // of the gain.
    const auto v = static_cast<uint32_t>(value) * 4;
    const uint8_t low[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    const auto high = static_cast<uint8_t>(v >> 16);
    VZ_TRY(vzWrite(port, address, low, 2));
    VZ_TRY(vzWrite(port, address + 2, &high, 1));
    VZ_TRY(update_register(port));
    return 0;
}

StatusCode get_gain_at(int port, uint32_t address, VZValue* value) {
    uint8_t b[2] = {};
    VZ_TRY(vzRead(port, address, b, 2));
    return fixPoint2Float(4, 12, b[0] | b[1] << 8, &value->value.f);
}

StatusCode set_gain_at(int port, uint32_t address, float gain) {
    VZ_TRY(lock_update_register(port));
    int32_t raw = 0;
    VZ_TRY(Float2fixPoint(4, 12, gain, &raw));
    // Low byte first, as get_gain_at reads it: a gain of 1.5 is 0x1800 and is sent as 00 18.
    const uint8_t b[2] = {static_cast<uint8_t>(raw), static_cast<uint8_t>(raw >> 8)};
    VZ_TRY(vzWrite(port, address, b, 2));
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

} // namespace

StatusCode z4_get_digitalOffset(int port, VZValue* value) {
    int32_t raw = 0;
    VZ_TRY(read_int(port, g_t_digital_offset_aux, &raw));
    value->value.i = offset_of(static_cast<uint32_t>(raw));
    return 0;
}

StatusCode z4_set_digitalOffset(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    // The register field keeps the low 19 bits of the signed quarters.
    VZ_TRY(write_int(port, g_t_digital_offset_aux, value->value.i * 4));
    VZ_TRY(update_register(port));
    return 0;
}

StatusCode z4_get_predigitalOffset(int port, VZValue* value) {
    return get_offset_at(port, kPreDigitalOffset, value);
}

StatusCode z4_set_predigitalOffset(int port, const VZValue* value) {
    return set_offset_at(port, kPreDigitalOffset, value->value.i);
}

StatusCode z4_get_backuppredigitalOffset(int port, VZValue* value) {
    return get_offset_at(port, kBackupPreDigitalOffset, value);
}

StatusCode z4_set_backuppredigitalOffset(int port, const VZValue* value) {
    return set_offset_at(port, kBackupPreDigitalOffset, value->value.i);
}

StatusCode z4_get_prefinegain(int port, VZValue* value) {
    return get_gain_at(port, kPreFineGain, value);
}

StatusCode z4_set_prefinegain(int port, const VZValue* value) {
    return set_gain_at(port, kPreFineGain, value->value.f);
}

StatusCode z4_get_backupprefinegain(int port, VZValue* value) {
    return get_gain_at(port, kBackupPreFineGain, value);
}

StatusCode z4_set_backupprefinegain(int port, const VZValue* value) {
    return set_gain_at(port, kBackupPreFineGain, value->value.f);
}

StatusCode z4_get_blacksunEnDetection(int port, VZValue* value) {
    uint8_t b = 0;
    VZ_TRY(vzRead(port, kBlackSun, &b, 1));
    // The register bit means off, so the value handed out is its inverse.
    value->value.i = (b & kBlackSunOff) ? 0 : 1;
    return 0;
}

StatusCode z4_set_blacksunEnDetection(int port, const VZValue* value) {
    uint8_t b = 0;
    VZ_TRY(vzRead(port, kBlackSun, &b, 1));
    // The other seven bits are kept, which is why the register is read first. Just bit 0 of the
    // value counts: 1 turns 0x85 into 0x05, while 0 or 2 turns 0x05 into 0x85.
    b = static_cast<uint8_t>((b & 0x7F) | ((value->value.i & 1) ? 0 : kBlackSunOff));
    return vzWrite(port, kBlackSun, &b, 1);
}

// The whole text is made from the registers first, then stored through a temporary file: a failed
// read leaves no file behind.
StatusCode z4_set_fpgaDump(int port, const VZValue* value) {
    std::vector<uint8_t> bytes;
    for (const Range& r : kFactoryRanges)
        for (int i = 0; i < r.count; ++i) {
            // One byte per read, appended in table order, because factory_dump_text finds each
            // byte by its running index alone.
            uint8_t b = 0;
            VZ_TRY(vzRead(port, r.start + i, &b, 1));
            bytes.push_back(b);
        }
    return save_table_file(text_of(value), factory_dump_text(bytes.data()));
}
