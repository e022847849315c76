// The classic port state, type codes, activity rules, EEPROM write enable, the ADC bit, the DAC,
// the reset and store commands and the information texts.
#include "camera/nibblelink.h"
#include "camera/status_codes.h"
#include "classic/classic.h"
#include "classic/handlers.h"
#include "classic/tokens.h"
#include "models/access.h"
#include "models/poll.h"
#include "models/text_buffer.h"
#include "platform/clock.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace classic;
using namespace models;
namespace st = camera::status;

namespace classic {

// Sets up a port from its type code and runs the sequences that change the camera as a whole.
// classic_board_init drops the register cache, reads the type code and fills the clocks and sensor
// size in the device record; the activity rules and timing code look up the same type row later.
// Store and factory reset do their EEPROM copies between a write enable and a write disable, so
// the copy helpers expect the enable to be set already. Live DAC commands and their EEPROM copies
// share one byte packing. The mask cache is shared with the mask handlers and indexed by mask, not
// by port.
MaskEntry g_mroi_cache[16];
int32_t g_load_lut_slot = 0;
int32_t g_save_lut_slot = 0;

namespace {

// In each row the pixel clock equals the exposure clock times the pixels per clock, for example
// 40000000 = 20000000 * 2. A zero width or a zero clock means that the table does not know the
// value: code 27 takes its size from the EEPROM header, and code 35 keeps the clocks already in
// the record. The group letter picks the overhead terms in readout_ms.
constexpr TypeInfo kTypes[] = {
    {4, 28375000, 28375000.0f, 1.0f, 1024, 1024, 'C', 1024, true, false},
    {5, 28375000, 28375000.0f, 1.0f, 1024, 1024, 'C', 1024, false, false},
    {14, 28375000, 28375000.0f, 1.0f, 752, 582, 'C', 1024, false, false},
    {6, 40000000, 20000000.0f, 2.0f, 1024, 1024, 'A', 512, false, false},
    {10, 40000000, 20000000.0f, 2.0f, 1024, 1024, 'A', 512, true, false},
    {16, 40000000, 20000000.0f, 2.0f, 752, 582, 'A', 512, false, false},
    {60, 40000000, 20000000.0f, 2.0f, 1024, 1024, 'A', 512, true, false},
    {7, 80000000, 40000000.0f, 2.0f, 1024, 1024, 'B', 1024, false, true},
    {17, 80000000, 40000000.0f, 2.0f, 752, 582, 'B', 1024, false, true},
    {27, 80000000, 40000000.0f, 2.0f, 0, 0, 'B', 1024, true, true},
    {35, 0, 0.0f, 0.0f, 0, 0, 'C', 1024, false, true},
};
// Stands in for a code that is not in the table. Its zero clock and zero width make
// classic_get_pixelClock and classic_board_init leave the record's values alone, and group 'C'
// gives it the default read-out formula.
constexpr TypeInfo kUnknownType{-1, 0, 0.0f, 0.0f, 0, 0, 'C', 1024, false, false};

// The register copies of StoreDefaults: {source, destination} handler addresses.
struct Copy {
    uint32_t from, to;
};
// The pair {0, 0} ends the loop in store_defaults, so address 0 cannot be a source. From 0x000C
// on, the destination is the source plus 0x1029, for example 0x0022 to 0x104B. Source 0x0023 is
// left out, so 0x104C is not written here.
constexpr Copy kRegTab[] = {{0x0006, 0x1001}, {0x0007, 0x1002}, {0x000C, 0x1035},
                            {0x000D, 0x1036}, {0x000E, 0x1037}, {0x000F, 0x1038},
                            {0x0010, 0x1039}, {0x0011, 0x103A}, {0x0012, 0x103B},
                            {0x0013, 0x103C}, {0x0014, 0x103D}, {0x0015, 0x103E},
                            {0x0016, 0x103F}, {0x0017, 0x1040}, {0x0018, 0x1041},
                            {0x0019, 0x1042}, {0x001A, 0x1043}, {0x001B, 0x1044},
                            {0x001C, 0x1045}, {0x001D, 0x1046}, {0x001E, 0x1047},
                            {0x001F, 0x1048}, {0x0020, 0x1049}, {0x0021, 0x104A},
                            {0x0022, 0x104B}, {0x0024, 0x104D}, {0, 0}};
static_assert(sizeof kRegTab / sizeof kRegTab[0] == 27);

// EEPROM busy: register 4 bits 0-1, polled before a write enable changes.
constexpr uint64_t kEepromBusyBoundMs = 2000;
// Five polls with 200 ms after each give the camera about one second before wait_reset reports a
// timeout.
constexpr int kResetPolls = 5;
constexpr uint64_t kResetPollMs = 200;

// When the destination is in the EEPROM, the caller must have set the write enable first.
StatusCode copy_byte(int port, uint32_t from, uint32_t to) {
    uint8_t b = 0;
    VZ_TRY(vzRead(port, from, &b, 1));
    return vzWrite(port, to, &b, 1);
}

StatusCode on_value(int port, StatusCode (*getter)(int, VZValue*), bool* on) {
    int32_t v = 0;
    VZ_TRY(read_value(port, getter, &v));
    *on = v == 1;
    return 0;
}

// The byte holds the major number in its high four bits and the minor in the low four: 0x12 gives
// "Rev: 1.2". The result points into the shared g_str, so it holds only until the next text is
// formatted there.
StatusCode revision_text(int port, PropertyToken own, PropertyToken byte, VZValue* value) {
    set_inactive(own, true);
    int32_t b = 0;
    VZ_TRY(read_int(port, byte, &b));
    std::snprintf(g_str, sizeof g_str, "Rev: %ld.%ld", static_cast<long>(b >> 4),
                  static_cast<long>(b & 0xF));
    value->value.p = g_str;
    return 0;
}

} // namespace

// A linear search that falls back to kUnknownType, so callers get a valid reference for any code
// and need no null check.
const TypeInfo& type_info(int32_t code) {
    for (const TypeInfo& t : kTypes)
        if (t.code == code)
            return t;
    return kUnknownType;
}

// The port must already have a device record, because the pointer is dereferenced at once.
DeviceRecord& record(int port) {
    return *camera::device_record(port);
}

// Returns a reference into the record, so callers can assign through it. Slots 0 and 1 of
// model_values hold the two levels and slot 2 holds the compensation.
int32_t& curvix_level1(int port) {
    return record(port).model_values[0];
}

int32_t& curvix_level2(int port) {
    return record(port).model_values[1];
}

// Slot 2 is an integer field that carries the raw bits of a float. Use this pair of functions for
// it; reading the slot as a number gives the bit pattern, not the percentage.
float curvix_comp(int port) {
    float f = 0;
    std::memcpy(&f, &record(port).model_values[2], sizeof f);
    return f;
}

void set_curvix_comp(int port, float percent) {
    std::memcpy(&record(port).model_values[2], &percent, sizeof percent);
}

// The exact comparison works because both clock values can be represented in a float without
// rounding. The window setters use the answer to choose coarser column steps.
bool fast_camera(int port) {
    const float c = pixel_clock(port);
    return c == 40000000.0f || c == 80000000.0f;
}

// Hands back the whole value; the caller's cast to uint8_t keeps bits 0-7, and bits 8-9 travel in
// the high byte.
unsigned dac_reg_low(int, unsigned, unsigned value) {
    return value;
}

// Command in bits 5-7, channel in bits 2-4, value bits 8-9 in bits 0-1. Command 1, channel 4,
// value 0x2A5 gives 0x20 | 0x10 | 0x02 = 0x32, with 0xA5 as the low byte.
unsigned dac_reg_high(int cmd, unsigned channel, unsigned value) {
    return static_cast<unsigned>(cmd) << 5 | (channel & 7) << 2 | (value & 0x300) >> 8;
}

// Builds both DAC bytes as one word; 0x2000 is command 1 in the layout of dac_reg_high. A value16
// of 0x8000 on channel 4 gives 0x200 | 0x1000 | 0x2000 = 0x3200. The channel is not masked here,
// so it must be 0 to 7.
unsigned voltage_to_dac(unsigned value16, int channel) {
    return ((value16 >> 6) & 0x3FF) | static_cast<unsigned>(channel) << 10 | 0x2000;
}

// Drops the command and channel bits and scales the 10-bit value back to 16 bits. The low six bits
// are lost on the way: 0xFFFF returns as 0xFFC0.
unsigned dac_to_voltage(unsigned word) {
    return (word & 0x3FF) << 6;
}

int32_t dac16_to_millivolts(unsigned dac16) {
    return static_cast<int32_t>((dac16 + 2238.36) / 27.979);
}

// Inverse of dac16_to_millivolts, and both directions truncate: 1000 mV gives 25740, which reads
// back as 999 mV. The limits are applied before the cast, since converting a negative double to
// unsigned is undefined.
unsigned millivolts_to_dac16(int32_t mv) {
    const double d = std::trunc(mv * 27.979 - 2238.36);
    // Values outside 80..2420 mV stay on the DAC's scale.
    return d <= 0 ? 0u : d >= 65535 ? 65535u : static_cast<unsigned>(d);
}

// Takes the raw 10-bit value. The range check keeps an oversized channel or value from being cut
// to a different, valid-looking command.
StatusCode write_dac(int port, unsigned cmd, unsigned channel, unsigned value10) {
    if (channel > 7 || value10 > 1023)
        return st::kGenericFailure;
    const uint8_t low = static_cast<uint8_t>(dac_reg_low(static_cast<int>(cmd), channel, value10));
    const uint8_t high =
        static_cast<uint8_t>(dac_reg_high(static_cast<int>(cmd), channel, value10));
    VZ_TRY(vzWrite(port, 0x0008, &low, 1));
    return vzWrite(port, 0x0009, &high, 1);
}

// Takes the 16-bit scale and shifts it down to the DAC's 10 bits, so 0xFFFF becomes 1023. The
// switch is turned back on only if it was on at entry.
StatusCode set_dac(int port, unsigned channel, unsigned value16) {
    if (channel > 7 || value16 > 0xFFFF)
        return st::kGenericFailure;
    // The Curvix switch is off while a DAC command goes out.
    int32_t curvix = 0;
    VZ_TRY(read_int(port, g_t_curvix_enable, &curvix));
    if (curvix == 1)
        VZ_TRY(write_bool(port, g_t_curvix_enable, 0));
    VZ_TRY(write_dac(port, 1, channel, value16 >> 6));
    if (curvix == 1)
        VZ_TRY(write_bool(port, g_t_curvix_enable, 1));
    return 0;
}

// Both directions wait for the busy bits to clear, so a disable does not overtake an EEPROM write
// still in progress. The poll step answers 1 for ready, 0 for try again and a negative status for
// a failed read. Register 2 must be loaded before the write to register 3.
StatusCode eeprom_write_enable(int port, bool enable) {
    // Registers 2-4 directly: the link's own EEPROM transfers drive them past the cache.
    VZ_TRY(poll_until(kEepromBusyBoundMs, 1, [&]() -> StatusCode {
        const StatusCode busy = vzReadReg(port, 4);
        if (busy < 0)
            return busy;
        return (busy & 0x03) == 0 ? 1 : 0;
    }));
    VZ_TRY(vzWriteReg(port, 2, enable ? 6 : 0));
    return vzWriteReg(port, 3, 0);
}

// A read-modify-write, so the other seven bits of the register keep their values.
StatusCode adc_on_off(int port, bool on) {
    uint8_t r = 0;
    VZ_TRY(vzRead(port, 0x000E, &r, 1));
    r = static_cast<uint8_t>((r & ~1u) | (on ? 1u : 0u));
    return vzWrite(port, 0x000E, &r, 1);
}

// Returns as soon as the auto-load flag reads 0, without sleeping if it is clear on the first
// poll.
StatusCode wait_reset(int port) {
    for (int i = 0; i < kResetPolls; ++i) {
        int32_t busy = 0;
        VZ_TRY(read_int(port, g_t_auto_load, &busy));
        if (busy == 0)
            return 0;
        platform::clock::sleep_ms(kResetPollMs);
    }
    return st::kTimeout;
}

// Copies the registers, the five RAM banks and the DAC words, all inside one write-enable bracket.
// With masks set, the mask switch is read first, turned off for the bank copy and then put back to
// the value read.
StatusCode store_defaults(int port, bool masks) {
    VZ_TRY(eeprom_write_enable(port, true));
    for (const Copy* c = kRegTab; c->from != 0; ++c)
        VZ_TRY(copy_byte(port, c->from, c->to));
    // The banks are copied with the masks off; the client sees the mask rules change twice.
    int32_t mroi = 0;
    if (masks) {
        VZ_TRY(read_value(port, get_enMROI, &mroi));
        VZ_TRY(call_setter(port, set_enMROI, VZ_BOOL, 0));
    }
    for (unsigned bank = 0; bank < 5; ++bank)
        VZ_TRY(copyRAMBankToEeprom(port, bank));
    if (masks)
        VZ_TRY(call_setter(port, set_enMROI, VZ_BOOL, mroi));
    bool skim = false;
    VZ_TRY(on_value(port, get_skimEnable, &skim));
    VZ_TRY(set_dac(port, kCurvixChannel, skim ? kSkimSwitchOn : 0));
    VZ_TRY(copyDACToEeprom(port));
    return eeprom_write_enable(port, false);
}

} // namespace classic

// ---- Open and cache

StatusCode classic_resetCachedValues(int port) {
    // The sweep over the whole cache comes first; done last, it would replace the marks that keep
    // the volatile registers below from being cached.
    setRegisterCache(port, 0, nullptr, camera::cache_layout.entries, camera::kCacheUnknown);
    // The EEPROM strobe and busy registers, the DAC command, the LUT load and data registers.
    for (uint32_t a : {0x0003u, 0x0004u, 0x0008u, 0x0009u, 0x2003u, 0x2004u, kLutData})
        setRegisterCache(port, a, nullptr, 1, camera::kCacheNever);
    return 0;
}

// The order matters: the cache is dropped so the type code comes from the camera, and the code
// must be in the record before the clock and size lookups. get_pixelClock is called for its side
// effect of filling the record's clocks; the returned value is not used.
StatusCode classic_board_init(int port) {
    DeviceRecord& d = record(port);
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(read_int(port, g_t_header_typecode, &d.model_code));
    VZValue clock{};
    VZ_TRY(get_pixelClock(port, &clock));
    const TypeInfo& t = type_info(d.model_code);
    if (t.width) {
        d.sensor_width = t.width;
        d.sensor_height = t.height;
    } else if (d.model_code == 27) {
        // This code names no size: the EEPROM header gives it.
        VZ_TRY(read_int(port, g_t_header_resolution_x, &d.sensor_width));
        VZ_TRY(read_int(port, g_t_header_resolution_y, &d.sensor_height));
    }
    VZ_TRY(readCurvix2(port));
    set_inactive(g_t_frame_rate, true);
    VZ_TRY(update_widgets(port));
    VZ_TRY(initMROI(port));
    return 0;
}

// Also copies the type's three clock figures into the record. A type without a clock leaves them
// untouched and reports what the record holds.
StatusCode classic_get_pixelClock(int port, VZValue* value) {
    DeviceRecord& d = record(port);
    const TypeInfo& t = type_info(d.model_code);
    if (t.pixel_clock) {
        d.clocks[0] = static_cast<float>(t.pixel_clock);
        d.clocks[1] = t.exposure_clock;
        d.clocks[2] = t.pixels_per_clock;
    }
    value->value.i = t.pixel_clock ? t.pixel_clock : static_cast<int32_t>(d.clocks[0]);
    return 0;
}

// ---- Activity rules

StatusCode classic_update_widgets(int port) {
    VZ_TRY(update_frame_widgets(port));
    if (type_info(type_code(port)).woi)
        VZ_TRY(update_woi_widgets(port));
    VZ_TRY(update_ll_widgets(port));
    return update_trigger_widgets(port);
}

StatusCode classic_update_frame_widgets(int port) {
    set_inactive(g_t_frame_time, true);
    int32_t cfr = 0;
    VZ_TRY(read_value(port, get_cfr, &cfr));
    if (cfr == 1)
        set_inactive(g_t_frame_time, false);
    return 0;
}

// A flag of true means inactive: while the masks are on, the window's vertical settings and the
// mask settings are locked.
StatusCode classic_update_woi_widgets(int port) {
    int32_t on = 0;
    VZ_TRY(read_value(port, get_enMROI, &on));
    set_all({g_t_window_y, g_t_window_h, g_t_mroi_y, g_t_mroi_h, g_t_mroi_index}, on == 1);
    return 0;
}

StatusCode classic_update_ll_widgets(int port) {
    int32_t mode = 0;
    VZ_TRY(read_value(port, get_llMode, &mode));
    set_all({g_t_curvix_ll1, g_t_curvix_ll2, g_t_curvix_comp}, mode != 1);
    return 0;
}

// With source 0 the frame time is active only under a constant frame rate. Source 1 keeps the
// exposure but not the frame time, and sources 2 and 3 disable both. An unknown source leaves the
// flags as they were.
StatusCode classic_update_trigger_widgets(int port) {
    int32_t source = 0, cfr = 0;
    VZ_TRY(read_value(port, get_triggerSource, &source));
    VZ_TRY(read_value(port, get_cfr, &cfr));
    switch (source) {
    case 0:
        set_all({g_t_exposure_time, g_t_trigger_cfr, g_t_curvix_mode}, false);
        set_inactive(g_t_frame_time, cfr != 1);
        set_inactive(g_t_trigger_invert, true);
        break;
    case 1:
        set_all({g_t_exposure_time, g_t_trigger_invert, g_t_curvix_mode}, false);
        set_all({g_t_frame_time, g_t_trigger_cfr}, true);
        break;
    case 2:
    case 3:
        set_all({g_t_exposure_time, g_t_frame_time, g_t_trigger_cfr, g_t_curvix_mode}, true);
        set_inactive(g_t_trigger_invert, false);
        break;
    default:
        break;
    }
    return 0;
}

// A line read from the banks lies between 0 and 1023, so -1 cannot be confused with a stored line.
StatusCode classic_initMROI(int) {
    for (MaskEntry& m : g_mroi_cache)
        m = {-1, -1};
    return 0;
}

// ---- EEPROM, ADC bit, resets

StatusCode classic_EepromWriteEnable(int port, int enable) {
    return eeprom_write_enable(port, enable != 0);
}

StatusCode classic_ADC_On_Off(int port, int on) {
    return adc_on_off(port, on != 0);
}

StatusCode classic_waitReset(int port) {
    return wait_reset(port);
}

// The cache is dropped twice: at the start so the ADC bit is changed on the camera's real register
// value, and after the second wait because the registers may have been reloaded. The ADC bit is on
// until the first wait ends and is cleared again on the fresh register value. kAllReset tells the
// caller that its known values are out of date.
StatusCode classic_set_reset(int port, const VZValue*) {
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(adc_on_off(port, true));
    const uint8_t zero = 0;
    VZ_TRY(vzWrite(port, kLutControl, &zero, 1));
    VZ_TRY(vzWrite(port, kLutLoad, &zero, 1));
    VZ_TRY(wait_reset(port));
    VZ_TRY(adc_on_off(port, false));
    VZ_TRY(vzWrite(port, 0x0004, &zero, 1));
    VZ_TRY(wait_reset(port));
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(adc_on_off(port, false));
    VZ_TRY(readCurvix2(port));
    // The skim setter re-applies the skim switch on DAC channel 4 and the exposure.
    VZValue skim{};
    VZ_TRY(get_skimEnable(port, &skim));
    skim.type = VZ_BOOL;
    VZ_TRY(set_skimEnable(port, &skim));
    VZ_TRY(update_widgets(port));
    return st::kAllReset;
}

// Each bank fills the next 16 EEPROM bytes: bank 0 starts at 0x105D and bank 4 ends at 0x10AC. The
// write enable must be on.
StatusCode classic_copyRAMBankToEeprom(int port, unsigned bank) {
    for (uint32_t i = 0; i < 16; ++i)
        VZ_TRY(copy_byte(port, kBank0 + 0x1000 * bank + i, 0x105D + 16 * bank + i));
    return 0;
}

// Stores the offset and skim words as the two command bytes that write_dac would send. The offset
// word sits at bank address 2 for high gain and 0 otherwise. The offset is also sent to the live
// DAC, while the skim word is only stored. Needs the write enable.
StatusCode classic_copyDACToEeprom(int port) {
    int32_t high = 0, w = 0, w3 = 0;
    VZ_TRY(read_int(port, g_t_high_gain, &high));
    VZ_TRY(read_word(port, kBank0 + (high == 1 ? 2 : 0), &w));
    const uint8_t offset[2] = {
        static_cast<uint8_t>(dac_reg_low(1, kOffsetChannel, static_cast<unsigned>(w))),
        static_cast<uint8_t>(dac_reg_high(1, kOffsetChannel, static_cast<unsigned>(w)))};
    VZ_TRY(vzWrite(port, 0x1029, &offset[0], 1));
    VZ_TRY(vzWrite(port, 0x102A, &offset[1], 1));
    // The live offset follows the stored word of the active gain.
    VZ_TRY(set_dac(port, kOffsetChannel, dac_to_voltage(static_cast<unsigned>(w))));
    VZ_TRY(read_word(port, kBank0 + 12, &w3));
    const uint8_t skim[2] = {
        static_cast<uint8_t>(dac_reg_low(1, kSkimChannel, static_cast<unsigned>(w3))),
        static_cast<uint8_t>(dac_reg_high(1, kSkimChannel, static_cast<unsigned>(w3)))};
    VZ_TRY(vzWrite(port, 0x1021, &skim[0], 1));
    return vzWrite(port, 0x1022, &skim[1], 1);
}

StatusCode classic_set_savedefaults(int port, const VZValue*) {
    return store_defaults(port, true);
}

// The backup is read before anything is switched. The ADC bit encloses the write enable, and the
// two are undone in reverse order.
StatusCode classic_restoreADCOffsets(int port) {
    uint8_t backup[4] = {};
    VZ_TRY(vzRead(port, 0x16F0, backup, 4));
    VZ_TRY(adc_on_off(port, true));
    VZ_TRY(eeprom_write_enable(port, true));
    VZ_TRY(vzWrite(port, 0x3003, backup, 4));
    VZ_TRY(eeprom_write_enable(port, false));
    return adc_on_off(port, false);
}

// Copies the block at 0x1200 over the one at 0x1000, then resets so the camera takes it up. The
// enable is dropped before restoreADCOffsets, which runs its own bracket. The DAC copy comes after
// the reset, so it is built from the bank words as they stand then.
StatusCode classic_set_factory_reset(int port, const VZValue* value) {
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(eeprom_write_enable(port, true));
    // 511 bytes: byte 0x1FF keeps its value.
    for (uint32_t i = 0; i < 511; ++i)
        VZ_TRY(copy_byte(port, 0x1200 + i, 0x1000 + i));
    VZ_TRY(eeprom_write_enable(port, false));
    if (type_info(type_code(port)).adc_restore) {
        // This is the byte shown by the firmware text, so above 17 (0x11) means from Rev 1.2 on.
        int32_t firmware = 0;
        VZ_TRY(read_int(port, g_t_header_firmware, &firmware));
        if (firmware > 17)
            VZ_TRY(restoreADCOffsets(port));
    }
    VZ_TRY(set_reset(port, value));
    VZ_TRY(eeprom_write_enable(port, true));
    VZ_TRY(copyDACToEeprom(port));
    VZ_TRY(eeprom_write_enable(port, false));
    return st::kAllReset;
}

// ---- DAC

StatusCode classic_writeDAC(int port, unsigned cmd, unsigned channel, unsigned value10) {
    return write_dac(port, cmd, channel, value10);
}

// Unlike writeDAC, this takes the 16-bit scale and handles the Curvix switch around the command.
StatusCode classic_setDAC(int port, unsigned channel, unsigned value16) {
    return set_dac(port, channel, value16);
}

// ---- Information

StatusCode classic_get_infoFirmware(int port, VZValue* value) {
    return revision_text(port, g_t_info_firmware, g_t_header_firmware, value);
}

StatusCode classic_get_infoFPGA(int port, VZValue* value) {
    return revision_text(port, g_t_info_fpga, g_t_info_fpga_aux, value);
}
