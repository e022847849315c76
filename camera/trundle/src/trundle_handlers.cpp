// The conveyer controller's model code: init and cache states, the reset commands, and the
// conversions between the controller's register units and the properties' units.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "platform/clock.h"
#include "platform/serlink.h"
#include "trundle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace st = camera::status;

namespace {

// One-byte codes for kCommandRegister; the register address is the same for all three, so only
// this byte tells a restart from a factory reset or a store.
constexpr uint8_t kResetCommand = 255;
constexpr uint8_t kStoreDefaultsCommand = 254;
constexpr uint8_t kFactoryResetCommand = 253;

// One buffer for the revision texts of both Info getters.
char g_revision_text[64];

// The flag stays on the record, and nothing here clears it. An unknown token is ignored.
void set_inactive(PropertyToken token) {
    if (PropertyRecord* r = getProperty_ByToken(token))
        r->flags |= VZ_FLAG_INACTIVE;
}

// Goes through the property layer, so the record's own address, bits and length apply. On failure
// *out keeps its old value; a positive status counts as success and is passed on.
StatusCode read_int(int port, PropertyToken token, int32_t* out) {
    VZValue v{};
    const StatusCode s = vzDevice_GetProperty(port, token, &v);
    if (s >= 0)
        *out = v.value.i;
    return s;
}

StatusCode read_u32(int port, uint32_t address, int length, uint32_t* out) {
    // Zeroed so that a short read, such as the laser's 2 bytes, leaves the upper bytes 0.
    uint8_t b[4] = {};
    const StatusCode s = vzRead(port, address, b, length);
    *out = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return s;
}

// Sends the low byte first and only the first `length` bytes, so a 2-byte write drops everything
// above 16 bits; callers must limit the value beforehand.
StatusCode write_u32(int port, uint32_t address, int length, uint32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return vzWrite(port, address, b, length);
}

// A register value from a property value, within 0..`max` whatever the float holds.
uint32_t to_register(double value, uint32_t max) {
    if (!(value > 0)) // also NaN
        return 0;
    // Both limits are tested before the cast, because converting a double outside the range of
    // uint32_t is undefined.
    if (value >= static_cast<double>(max))
        return max;
    // Truncates, so 81.9 becomes 81.
    return static_cast<uint32_t>(value);
}

// Flags the getter's own record first, then reads major, minor and build in that order, stopping
// at the first failure without touching `value`. The array reference makes the compiler insist on
// exactly three tokens.
StatusCode revision_text(int port, PropertyToken self, const PropertyToken (&parts)[3],
                         VZValue* value) {
    set_inactive(self);
    int32_t n[3] = {};
    for (int i = 0; i < 3; ++i) {
        const StatusCode s = read_int(port, parts[i], &n[i]);
        if (s < 0)
            return s;
    }
    // Three numbers of up to 11 characters and the fixed text need at most 48 bytes with the
    // terminator, so the 64-byte buffer cannot cut them off.
    std::snprintf(g_revision_text, sizeof g_revision_text, "Rev: %ld.%ld build: %ld",
                  static_cast<long>(n[0]), static_cast<long>(n[1]), static_cast<long>(n[2]));
    value->value.p = g_revision_text;
    return 0;
}

} // namespace

StatusCode resetCachedValues(int port) {
    // Nothing of this device is cached: every read reaches the controller.
    setRegisterCache(port, 0, nullptr, camera::cache_layout.entries, camera::kCacheNever);
    return 0;
}

// With the flag set, the tests see Position.Value still read its number but with status 7, while a
// write returns 7 and sends nothing. board_init calls this last, and the position is inactive
// again after a restart.
StatusCode init(int) {
    set_inactive(kPositionValue);
    return 0;
}

// Turns caching off before the header is read, then fills the device record with clock and sensor
// size. Any failed read ends it early, and init is not reached.
StatusCode board_init(int port) {
    DeviceRecord* device = camera::device_record(port);
    StatusCode s = resetCachedValues(port);
    if (s < 0)
        return s;
    if ((s = read_int(port, kHPixelClock, &device->pixel_clock)) < 0 ||
        (s = read_int(port, kHResolutionX, &device->sensor_width)) < 0 ||
        (s = read_int(port, kHResolutionY, &device->sensor_height)) < 0)
        return s;
    return init(port);
}

// The clock itself is the return value, so a positive result is a number and not a warning code.
StatusCode get_masterclock(int port) {
    int32_t clock = 0;
    const StatusCode s = read_int(port, kHPixelClock, &clock);
    return s < 0 ? s : clock;
}

StatusCode set_savedefaults(int port) {
    const uint8_t command = kStoreDefaultsCommand;
    vzWrite(port, kCommandRegister, &command, 1);
    return 0;
}

// Adapts set_savedefaults to the setter signature the table needs; the written value is ignored.
StatusCode set_savedefaults_command(int port, const VZValue*) {
    return set_savedefaults(port);
}

StatusCode get_infoTypecode(int port, VZValue* value) {
    set_inactive(kInfoTypecode);
    const StatusCode s = read_int(port, kHTypecode, &value->value.i);
    // Positive codes carry meaning for the client, so one from the inner read is replaced by 0.
    return s < 0 ? s : 0;
}

StatusCode get_infoSerial(int port, VZValue* value) {
    set_inactive(kInfoSerial);
    const StatusCode s = read_int(port, kHSerial, &value->value.i);
    return s < 0 ? s : 0;
}

// The tests see this call wait out the restart, keep the raised baud rate and return 32; if the
// line hangs up, it returns at once with the port library's error.
StatusCode set_reset(int port, const VZValue*) {
    return camera::restart_camera(port, kResetCommand);
}

StatusCode set_factory_reset(int port, const VZValue*) {
    return camera::restart_camera(port, kFactoryResetCommand);
}

StatusCode get_directionDelay(int port, VZValue* value) {
    uint32_t raw = 0;
    const StatusCode s = read_u32(port, kDirectionDelayRegister, 4, &raw);
    if (s < 0)
        return s;
    // The extra unit added on writing shows here: 64 is stored as 10001 and reads back as 64.0064.
    value->value.f = static_cast<float>(raw * 6.4 / 1000);
    return 0;
}

StatusCode set_directionDelay(int port, const VZValue* value) {
    // Units of 6.4 microseconds, one more than the delay asked for; the register holds 32 bits.
    const uint32_t units =
        to_register(static_cast<double>(value->value.f) * 1000 / 6.4, 0xFFFFFFFEu);
    // The limit of 0xFFFFFFFE above leaves room for this + 1; with a higher one the sum could wrap
    // to 0.
    StatusCode s = write_u32(port, kDirectionDelayRegister, 4, units + 1);
    if (s < 0)
        return s;
    const uint8_t latch = 0;
    // Must follow the delay write, and is skipped if that write failed.
    s = vzWrite(port, kDirectionLatchRegister, &latch, 1);
    return s < 0 ? s : 0;
}

StatusCode get_trigWidth(int port, VZValue* value) {
    uint32_t raw = 0;
    const StatusCode s = read_u32(port, kTrigWidthRegister, 4, &raw);
    if (s < 0)
        return s;
    value->value.f = static_cast<float>(raw / 40000.0);
    return 0;
}

StatusCode set_trigWidth(int port, const VZValue* value) {
    // 0.5 becomes 20000. The limit keeps the register non-negative when TrigWidthAux reads the
    // same bytes as a signed integer.
    const uint32_t raw = to_register(40000.0 * static_cast<double>(value->value.f), 0x7FFFFFFF);
    const StatusCode s = write_u32(port, kTrigWidthRegister, 4, raw);
    return s < 0 ? s : 0;
}

StatusCode get_laserIntensity(int port, VZValue* value) {
    uint32_t raw = 0;
    const StatusCode s = read_u32(port, kLaserRegister, 2, &raw);
    if (s < 0)
        return s;
    // 100 was written as 82 steps and so reads back as 100.1221.
    value->value.f = static_cast<float>(raw / 0.819);
    return 0;
}

StatusCode set_laserIntensity(int port, const VZValue* value) {
    // One more than the percentage in DAC steps, but never more than the 12-bit DAC holds.
    const uint32_t steps =
        to_register(static_cast<double>(value->value.f) * 0.819, kLaserRegisterMax);
    // 5000 gives 4095 steps, and the extra one would make 4096, a 13-bit value.
    const StatusCode s = write_u32(port, kLaserRegister, 2, std::min(steps + 1, kLaserRegisterMax));
    return s < 0 ? s : 0;
}

// Sends nothing to the controller; the status alone does the work.
StatusCode set_positionUpdate(int, const VZValue*) {
    return st::kAffectedOther; // the client re-reads Position.Value
}

// Writes the register directly, since a write through the inactive Position.Value would send
// nothing.
StatusCode set_positionReset(int port, const VZValue*) {
    const StatusCode s = write_u32(port, kPositionRegister, 4, 0);
    return s < 0 ? s : st::kAffectedOther;
}

StatusCode get_infoFPGA(int port, VZValue* value) {
    static const PropertyToken parts[3] = {kFpgaMajor, kFpgaMinor, kFpgaBuild};
    return revision_text(port, kInfoFpga, parts, value);
}

StatusCode get_infouC(int port, VZValue* value) {
    static const PropertyToken parts[3] = {kUcMajor, kUcMinor, kUcBuild};
    return revision_text(port, kInfoUc, parts, value);
}

StatusCode get_infoInterface(int, VZValue* value) {
    set_inactive(kInfoInterface);
    // The cast only satisfies the non-const pointer field; the literal must not be written through
    // it.
    value->value.p = const_cast<char*>("USB2");
    return 0;
}
