// The classic LUT in the camera's RAM and in second-EEPROM slots, LUT files, Curvix on two DAC
// levels and a cycle count, the skim level and switch, the offset voltages and the ADC channel
// offsets with their backups.
#include "camera/status_codes.h"
#include "classic/classic.h"
#include "classic/handlers.h"
#include "classic/tokens.h"
#include "models/access.h"
#include "models/poll.h"
#include "models/table_files.h"

#include <cmath>
#include <vector>

using namespace classic;
using namespace models;
namespace st = camera::status;

namespace {

// Moves LUT bytes between file, camera RAM and EEPROM slots, and converts Curvix, skim and offset
// settings between user units and DAC codes. LUT access is bracketed by lut_open and lut_close,
// and EEPROM writes by eeprom_write_enable. Curvix levels and compensation live in the port
// record: setters change them there and writeCurvix2 sends them out, while readCurvix2 refreshes
// them from the camera. The skim code is relative to a base that depends on Curvix, so switching
// Curvix codes it again. Live offsets and skim are kept in bank 0 and reach the DAC only while in
// use.
constexpr StatusCode kChanged = st::kAffectedOther;
constexpr float kPercentScale = 327.68f;
constexpr int32_t kCurvixZero = 20480;
// The 16-bit level that stands for 100 percent skim with Curvix off; 0 percent is 65535. With
// Curvix on the range starts at the higher base below.
constexpr float kSkimBaseOff = 24069.0f;
constexpr float kSkimBaseCurvix = 48302.0f;
constexpr DataPort kLutPort{kLutAddress, kLutAddress + 1, kLutData};
// The 0x2004 busy bits clear when the camera has loaded a slot.
constexpr uint64_t kLutBusyBoundMs = 2000;

LutFileForm lut_form(int port) {
    return {lut_entries(port), true, false};
}

StatusCode lut_open(int port) {
    // The LUT registers lie in the 0x2xxx range, which answers only while the ADC bit is set, so
    // the bit comes first; lut_close undoes the two steps in reverse.
    VZ_TRY(adc_on_off(port, true));
    return write_bool(port, g_t_lut_en_lut_rw, 1);
}

StatusCode lut_close(int port) {
    VZ_TRY(write_bool(port, g_t_lut_en_lut_rw, 0));
    return adc_on_off(port, false);
}

// First second-EEPROM byte and entry count of a slot; -994 for a slot the type lacks.
StatusCode slot_of(int port, int32_t slot, uint32_t* first, int32_t* count) {
    const int32_t n = lut_entries(port);
    // Slots lie back to back, n bytes each, counted from 0x3000. A 1024-entry type has slots 0 and
    // 1, with slot 1 starting at byte 1024; other types have four.
    if (slot < 0 || slot > 3 || (n == 1024 && slot > 1))
        return st::kInvalidRange;
    *first = static_cast<uint32_t>(slot * n);
    *count = n;
    return 0;
}

// Bank 0 register `reg` (48-63), one byte or a little-endian word.
uint32_t bank0(int reg) {
    // Register 60, for example, is at 0x4030 + 12 = 0x403C.
    return kBank0 + static_cast<uint32_t>(reg - 48);
}

StatusCode read_level(int port, int low_reg, int32_t* dac16) {
    uint8_t low = 0, high = 0;
    VZ_TRY(vzRead(port, bank0(low_reg), &low, 1));
    VZ_TRY(vzRead(port, bank0(low_reg + 1), &high, 1));
    *dac16 = ((high & 3) << 8 | low) << 6;
    return 0;
}

StatusCode write_level(int port, int low_reg, int32_t dac16) {
    // The lowest six bits are lost here, so a level reads back as a multiple of 64: 23756 is
    // stored as 371 and returns as 23744.
    const unsigned v = static_cast<unsigned>(dac16) >> 6;
    const uint8_t low = static_cast<uint8_t>(dac_reg_low(1, kCurvixChannel, v));
    const uint8_t high = static_cast<uint8_t>(dac_reg_high(1, kCurvixChannel, v));
    VZ_TRY(vzWrite(port, bank0(low_reg), &low, 1));
    return vzWrite(port, bank0(low_reg + 1), &high, 1);
}

float percent_of(int32_t level) {
    return static_cast<float>(level - kCurvixZero) / kPercentScale;
}

int32_t level_of(float percent) {
    // 10 percent is 3276.8, cut to 3276, plus 20480 gives 23756. After the ten-bit register it
    // reads back as about 9.96 percent.
    return static_cast<int32_t>(std::trunc(percent * kPercentScale)) + kCurvixZero;
}

StatusCode is_on(int port, StatusCode (*getter)(int, VZValue*), bool* on) {
    int32_t v = 0;
    VZ_TRY(read_value(port, getter, &v));
    *on = v == 1;
    return 0;
}

StatusCode skim_base(int port, float* base) {
    bool curvix = false;
    VZ_TRY(is_on(port, get_llMode, &curvix));
    *base = curvix ? kSkimBaseCurvix : kSkimBaseOff;
    return 0;
}

StatusCode skim_percent(int port, float* percent) {
    float b = 0;
    int32_t w = 0;
    VZ_TRY(skim_base(port, &b));
    VZ_TRY(read_word(port, bank0(60), &w));
    const float v = static_cast<float>(dac_to_voltage(static_cast<unsigned>(w)));
    *percent = 100.0f - 100.0f * (v - b) / (65535.0f - b);
    return 0;
}

StatusCode set_skim_percent(int port, float p) {
    float b = 0;
    VZ_TRY(skim_base(port, &b));
    const unsigned v =
        static_cast<unsigned>(b + std::trunc((65535.0f - b) * (100.0f - p) / 100.0f));
    bool on = false;
    VZ_TRY(is_on(port, get_skimEnable, &on));
    // The DAC gets the level only while skim is on. The bank 0 word is written either way, and it
    // is the one skim_percent reads back.
    if (on)
        VZ_TRY(set_dac(port, kSkimChannel, v));
    return write_word(port, bank0(60), static_cast<int32_t>(voltage_to_dac(v, kSkimChannel)));
}

// The live offset of one gain: its word in bank 0, on the DAC while its gain is selected.
StatusCode get_live_offset(int port, int reg, VZValue* value) {
    int32_t w = 0;
    VZ_TRY(read_word(port, bank0(reg), &w));
    value->value.i = dac16_to_millivolts(dac_to_voltage(static_cast<unsigned>(w)));
    return 0;
}

StatusCode set_live_offset(int port, int reg, int32_t gain, const VZValue* value) {
    const unsigned v = millivolts_to_dac16(value->value.i);
    int32_t high = 0;
    VZ_TRY(read_int(port, g_t_high_gain, &high));
    // Setting the offset of the gain not in use changes its bank 0 word alone and leaves the DAC
    // output as it is.
    if (high == gain)
        VZ_TRY(set_dac(port, kOffsetChannel, v));
    return write_word(port, bank0(reg), static_cast<int32_t>(voltage_to_dac(v, kOffsetChannel)));
}

StatusCode get_factory_offset(int port, uint32_t address, VZValue* value) {
    int32_t w = 0;
    VZ_TRY(read_word(port, address, &w));
    value->value.i = dac16_to_millivolts(dac_to_voltage(static_cast<unsigned>(w)));
    return 0;
}

StatusCode set_factory_offset(int port, uint32_t address, const VZValue* value) {
    // The first EEPROM takes writes only between these two calls. Neither the DAC nor bank 0 is
    // touched, so the live offset stays the same.
    VZ_TRY(eeprom_write_enable(port, true));
    const unsigned word = voltage_to_dac(millivolts_to_dac16(value->value.i), kOffsetChannel);
    VZ_TRY(write_word(port, address, static_cast<int32_t>(word)));
    return eeprom_write_enable(port, false);
}

StatusCode get_adc_offset(int port, int channel, VZValue* value) {
    uint8_t b = 0;
    // The channel bytes start at 0x3003 in the second EEPROM, which is reached only while the ADC
    // bit is set.
    VZ_TRY(adc_on_off(port, true));
    VZ_TRY(vzRead(port, 0x3003 + static_cast<uint32_t>(channel), &b, 1));
    VZ_TRY(adc_on_off(port, false));
    value->value.i = b;
    return 0;
}

StatusCode set_adc_offset(int port, int channel, const VZValue* value) {
    // One byte per channel is stored, so just the low eight bits count: 300 would become 44.
    const uint8_t b = static_cast<uint8_t>(value->value.i);
    VZ_TRY(adc_on_off(port, true));
    VZ_TRY(eeprom_write_enable(port, true));
    VZ_TRY(vzWrite(port, 0x3003 + static_cast<uint32_t>(channel), &b, 1));
    VZ_TRY(eeprom_write_enable(port, false));
    return adc_on_off(port, false);
}

StatusCode get_adc_backup(int port, int channel, VZValue* value) {
    uint8_t b = 0;
    // The backups are in the first EEPROM, at 0x16F0 to 0x16F3 for channels 0 to 3, so the ADC bit
    // is not needed.
    VZ_TRY(vzRead(port, 0x16F0 + static_cast<uint32_t>(channel), &b, 1));
    value->value.i = b;
    return 0;
}

StatusCode set_adc_backup(int port, int channel, const VZValue* value) {
    const uint8_t b = static_cast<uint8_t>(value->value.i);
    VZ_TRY(eeprom_write_enable(port, true));
    VZ_TRY(vzWrite(port, 0x16F0 + static_cast<uint32_t>(channel), &b, 1));
    return eeprom_write_enable(port, false);
}

} // namespace

namespace classic {

int32_t lut_entries(int port) {
    // A type code missing from the table counts as having 1024 entries, and therefore two slots.
    return type_info(type_code(port)).lut_entries;
}

} // namespace classic

// ---- LUT

StatusCode classic_readLUTValue_fromRAM(int port, int address) {
    // Needs lut_open beforehand. The entry comes back in the status itself: 0 to 255 is data and a
    // negative number is an error, so callers test for below zero.
    VZ_TRY(write_table_address(port, kLutPort, static_cast<uint16_t>(address)));
    uint8_t b = 0;
    VZ_TRY(vzRead(port, kLutData, &b, 1));
    return b;
}

// Like the read, this expects the LUT to be open; it sets the address for each entry and so does
// not depend on earlier accesses.
StatusCode classic_writeLUTValue_toRAM(int port, int address, int value) {
    VZ_TRY(write_table_address(port, kLutPort, static_cast<uint16_t>(address)));
    const uint8_t b = static_cast<uint8_t>(value);
    return vzWrite(port, kLutData, &b, 1);
}

StatusCode classic_set_lutFileRead(int port, const VZValue* value) {
    // The whole file is read before the camera is touched.
    std::vector<std::pair<uint16_t, uint8_t>> pairs;
    VZ_TRY(read_lut_file(text_of(value), &pairs, lut_form(port)));
    VZ_TRY(lut_open(port));
    // Each pair carries its own address, so an address without a pair keeps its present RAM entry.
    for (const auto& [address, entry] : pairs)
        VZ_TRY(writeLUTValue_toRAM(port, address, entry));
    return lut_close(port);
}

StatusCode classic_set_lutFileSave(int port, const VZValue* value) {
    const LutFileForm form = lut_form(port);
    std::vector<uint8_t> table(static_cast<size_t>(form.entries));
    VZ_TRY(lut_open(port));
    for (int k = 0; k < form.entries; ++k) {
        const StatusCode v = readLUTValue_fromRAM(port, k);
        if (v < 0)
            return v;
        table[static_cast<size_t>(k)] = static_cast<uint8_t>(v);
    }
    // The LUT is closed before the file is written, so a failing disk write does not leave it
    // open.
    VZ_TRY(lut_close(port));
    return save_table_file(text_of(value), format_lut_file(table.data(), form));
}

StatusCode classic_set_lutAddress(int port, const VZValue* value) {
    VZ_TRY(lut_open(port));
    // The address stays in the camera for the LUT data handlers, which send none themselves; set
    // it before using them.
    VZ_TRY(write_table_address(port, kLutPort, static_cast<uint16_t>(value->value.i)));
    return lut_close(port);
}

StatusCode classic_get_lutData(int port, VZValue* value) {
    uint8_t b = 0;
    VZ_TRY(lut_open(port));
    // Reads at whatever address the camera's address registers hold.
    VZ_TRY(vzRead(port, kLutData, &b, 1));
    VZ_TRY(lut_close(port));
    value->value.i = b;
    return 0;
}

StatusCode classic_set_lutData(int port, const VZValue* value) {
    const uint8_t b = static_cast<uint8_t>(value->value.i);
    VZ_TRY(lut_open(port));
    VZ_TRY(vzWrite(port, kLutData, &b, 1));
    return lut_close(port);
}

StatusCode classic_get_lutLoadSlot(int, VZValue* value) {
    value->value.i = g_load_lut_slot;
    return 0;
}

StatusCode classic_set_lutLoadSlot(int port, const VZValue* value) {
    uint32_t first = 0;
    int32_t count = 0;
    // A slot the type has no room for is refused here already.
    VZ_TRY(slot_of(port, value->value.i, &first, &count));
    // Only remembered here; the copy starts with set_lutLoadEeprom. The number is shared by the
    // plug-in's ports, which may have different types, so the load checks it again.
    g_load_lut_slot = value->value.i;
    return 0;
}

StatusCode classic_get_lutSaveSlot(int, VZValue* value) {
    value->value.i = g_save_lut_slot;
    return 0;
}

StatusCode classic_set_lutSaveSlot(int port, const VZValue* value) {
    uint32_t first = 0;
    int32_t count = 0;
    VZ_TRY(slot_of(port, value->value.i, &first, &count));
    // Takes effect at the next set_lutSaveEeprom, which checks the slot against its own port's
    // type.
    g_save_lut_slot = value->value.i;
    return 0;
}

StatusCode classic_set_lutSaveEeprom(int port, const VZValue*) {
    // Opening the LUT also sets the ADC bit, which the second EEPROM needs as well, so RAM and
    // EEPROM can be used in turn within the loop.
    VZ_TRY(lut_open(port));
    VZ_TRY(eeprom_write_enable(port, true));
    uint32_t first = 0;
    int32_t count = 0;
    VZ_TRY(slot_of(port, g_save_lut_slot, &first, &count));
    // Entries are read from address 0 whichever slot is written.
    for (int32_t k = 0; k < count; ++k) {
        const StatusCode v = readLUTValue_fromRAM(port, k);
        if (v < 0)
            return v;
        const uint8_t b = static_cast<uint8_t>(v);
        // For slot 1 of a 1024-entry type the bytes go to 0x3400 through 0x37FF.
        VZ_TRY(vzWrite(port, 0x3000 + first + static_cast<uint32_t>(k), &b, 1));
    }
    VZ_TRY(eeprom_write_enable(port, false));
    return lut_close(port);
}

StatusCode classic_set_lutLoadEeprom(int port, const VZValue*) {
    VZ_TRY(adc_on_off(port, true));
    // A load still running must end before the slot bits change; the wait is bounded by
    // kLutBusyBoundMs.
    VZ_TRY(wait_until_register_clear(port, kLutLoad, 0x03, kLutBusyBoundMs));
    uint8_t control = 0;
    VZ_TRY(vzRead(port, kLutControl, &control, 1));
    const int32_t slot = g_load_lut_slot;
    if (lut_entries(port) == 1024 && (slot == 2 || slot == 3))
        return st::kInvalidRange;
    if (slot >= 0 && slot <= 3) {
        // Bit 0 of the slot goes to control bit 1, and bit 1 of the slot to control bit 2 below.
        // Slot 2 sets 0x04, slot 3 sets 0x06, and the remaining control bits keep the values just
        // read.
        control = static_cast<uint8_t>((control & ~0x02) | ((slot & 1) << 1));
        // The 1024-entry types have two slots: bit 2 stays as it is.
        if (lut_entries(port) != 1024)
            control = static_cast<uint8_t>((control & ~0x04) | ((slot & 2) << 1));
    }
    VZ_TRY(vzWrite(port, kLutControl, &control, 1));
    const uint8_t start = 0xFF;
    // Starts the load, so the slot must already be in the control register. The call does not wait
    // for the end; the next load does.
    VZ_TRY(vzWrite(port, kLutLoad, &start, 1));
    return adc_on_off(port, false);
}

// ---- Curvix

StatusCode classic_readCurvix2(int port) {
    int32_t e = 0, l = 0;
    VZ_TRY(read_int(port, g_t_exposure_cycles, &e));
    VZ_TRY(read_int(port, g_t_curvix_curvix_cycles, &l));
    // The share of the exposure that lies before the Curvix cycle count: 10000 exposure cycles and
    // a count of 2000 give 80 percent. A zero exposure gives 0 instead of a division by zero.
    set_curvix_comp(port, e ? 100.0f * static_cast<float>(e - l) / static_cast<float>(e) : 0.0f);
    VZ_TRY(read_level(port, 56, &curvix_level1(port)));
    return read_level(port, 52, &curvix_level2(port));
}

StatusCode classic_writeDACCurvix(int port) {
    // Sends the levels as held in the port record, so both must be valid there first.
    VZ_TRY(write_level(port, 56, curvix_level1(port)));
    return write_level(port, 52, curvix_level2(port));
}

StatusCode classic_writeCurvix2(int port) {
    int32_t e = 0;
    VZ_TRY(read_int(port, g_t_exposure_cycles, &e));
    VZ_TRY(writeDACCurvix(port));
    const float e_f = static_cast<float>(e);
    // The reverse of readCurvix2: 80 percent of 10000 cycles leaves 2000. The count is tied to the
    // exposure read above, so it has to be written again for the same percent at another exposure.
    return write_int(port, g_t_curvix_curvix_cycles,
                     e - static_cast<int32_t>(std::trunc(e_f * curvix_comp(port) / 100.0f)));
}

StatusCode classic_get_ll1(int port, VZValue* value) {
    // Taken from the port record without asking the camera; readCurvix2 is what brings the record
    // up to date.
    value->value.f = percent_of(curvix_level1(port));
    return 0;
}

StatusCode classic_get_ll2(int port, VZValue* value) {
    value->value.f = percent_of(curvix_level2(port));
    return 0;
}

StatusCode classic_set_ll1(int port, const VZValue* value) {
    StatusCode result = 0;
    // The record is changed first because writeCurvix2 takes both levels from it.
    curvix_level1(port) = level_of(value->value.f);
    // Level 2 is kept at or below level 1.
    if (curvix_level1(port) < curvix_level2(port)) {
        curvix_level2(port) = curvix_level1(port);
        // Tells the caller that level 2 moved too; otherwise the result is 0.
        result = kChanged;
    }
    VZ_TRY(writeCurvix2(port));
    return result;
}

StatusCode classic_set_ll2(int port, const VZValue* value) {
    StatusCode result = 0;
    curvix_level2(port) = level_of(value->value.f);
    if (curvix_level2(port) > curvix_level1(port)) {
        // Here the requested level gives way, not level 1. Asking for 60 percent with level 1 at
        // 40 stores 40, and the caller's value is corrected to match.
        curvix_level2(port) = curvix_level1(port);
        writable(value)->value.f = percent_of(curvix_level1(port));
        result = kChanged;
    }
    VZ_TRY(writeCurvix2(port));
    return result;
}

StatusCode classic_get_comp(int port, VZValue* value) {
    // Besides the compensation this reloads both levels into the port record, so later level reads
    // show what the camera holds.
    VZ_TRY(readCurvix2(port));
    value->value.f = curvix_comp(port);
    return 0;
}

StatusCode classic_set_comp(int port, const VZValue* value) {
    // The percent is kept as given, but the camera stores whole cycles: 33.35 percent of 1000
    // cycles becomes a count of 667, which reads back as 33.3.
    set_curvix_comp(port, value->value.f);
    VZ_TRY(writeCurvix2(port));
    return 0;
}

StatusCode classic_get_llMode(int port, VZValue* value) {
    return read_into(port, g_t_curvix_enable, value);
}

StatusCode classic_set_llMode(int port, const VZValue* value) {
    float s = 0;
    bool skim = false;
    // Has to be read before the mode changes, while the stored word still matches the base that
    // skim_base returns.
    VZ_TRY(skim_percent(port, &s));
    VZ_TRY(is_on(port, get_skimEnable, &skim));
    if (value->value.i == 0) {
        // The Curvix DAC channel also carries the skim switch. With Curvix off, it is given the
        // switch level again if skim is on.
        VZ_TRY(write_bool(port, g_t_curvix_enable, 0));
        if (skim)
            VZ_TRY(set_dac(port, kCurvixChannel, kSkimSwitchOn));
    } else if (value->value.i == 1) {
        VZ_TRY(write_bool(port, g_t_curvix_enable, 1));
        // Turning Curvix on sends the levels and cycle count from the port record.
        VZ_TRY(writeCurvix2(port));
    }
    // The skim level is coded again for the new base.
    VZ_TRY(set_skim_percent(port, s));
    VZ_TRY(update_ll_widgets(port));
    return kChanged;
}

// ---- Skim

StatusCode classic_get_skimEnable(int port, VZValue* value) {
    return read_into(port, g_t_skim_enable_aux, value);
}

StatusCode classic_set_skimEnable(int port, const VZValue* value) {
    int32_t curvix = 0;
    VZ_TRY(read_value(port, get_llMode, &curvix));
    // While Curvix is on, the channel belongs to its levels, so only the enable bit below changes;
    // set_llMode sends the switch level once Curvix goes off.
    if (curvix == 0)
        VZ_TRY(set_dac(port, kCurvixChannel, value->value.i == 1 ? kSkimSwitchOn : 0));
    VZ_TRY(write_bool(port, g_t_skim_enable_aux, value->value.i));
    // The read-out time depends on the skim.
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode classic_get_skimValue(int port, VZValue* value) {
    float p = 0;
    VZ_TRY(skim_percent(port, &p));
    value->value.f = p;
    return 0;
}

StatusCode classic_set_skimValue(int port, const VZValue* value) {
    return set_skim_percent(port, value->value.f);
}

// The integer form of the skim percent: whole numbers both ways, no float bits in an Int.
StatusCode classic_get_skimValueAux(int port, VZValue* value) {
    float p = 0;
    VZ_TRY(skim_percent(port, &p));
    // Rounded to the nearest whole number, so a value that DAC coding left at 49.98 still reads as
    // 50.
    value->value.i = static_cast<int32_t>(std::lround(p));
    return 0;
}

StatusCode classic_set_skimValueAux(int port, const VZValue* value) {
    return set_skim_percent(port, static_cast<float>(value->value.i));
}

// ---- Offsets

StatusCode classic_get_voltagesOffsetLowGain(int port, VZValue* value) {
    // Registers 48 and 50 each begin a two-byte word, low gain first and high gain second.
    return get_live_offset(port, 48, value);
}

StatusCode classic_set_voltagesOffsetLowGain(int port, const VZValue* value) {
    // The 0 is compared with the high-gain selector: this offset reaches the DAC while high gain
    // is off.
    return set_live_offset(port, 48, 0, value);
}

StatusCode classic_get_voltagesOffsetHighGain(int port, VZValue* value) {
    return get_live_offset(port, 50, value);
}

StatusCode classic_set_voltagesOffsetHighGain(int port, const VZValue* value) {
    return set_live_offset(port, 50, 1, value);
}

StatusCode classic_get_offsetLowGain(int port, VZValue* value) {
    // The factory words are two bytes each in the first EEPROM, at 0x125D for low gain and 0x125F
    // for high gain.
    return get_factory_offset(port, 0x125D, value);
}

StatusCode classic_set_offsetLowGain(int port, const VZValue* value) {
    return set_factory_offset(port, 0x125D, value);
}

StatusCode classic_get_offsetHighGain(int port, VZValue* value) {
    return get_factory_offset(port, 0x125F, value);
}

StatusCode classic_set_offsetHighGain(int port, const VZValue* value) {
    return set_factory_offset(port, 0x125F, value);
}

// ---- ADC channel offsets

#define CLASSIC_ADC_CHANNEL(c)                                                                     \
    StatusCode classic_get_calib160Channel##c##Offset(int port, VZValue* value) {                  \
        return get_adc_offset(port, c, value);                                                     \
    }                                                                                              \
    StatusCode classic_set_calib160Channel##c##Offset(int port, const VZValue* value) {            \
        return set_adc_offset(port, c, value);                                                     \
    }                                                                                              \
    StatusCode classic_get_calib160Channel##c##OffsetBackup(int port, VZValue* value) {            \
        return get_adc_backup(port, c, value);                                                     \
    }                                                                                              \
    StatusCode classic_set_calib160Channel##c##OffsetBackup(int port, const VZValue* value) {      \
        return set_adc_backup(port, c, value);                                                     \
    }
// Each use defines four handlers: get and set for the offset and for its backup. The argument is
// pasted into the names and also passed as the channel number, so it must be a plain digit; 2
// leads to 0x3005 and 0x16F2.
CLASSIC_ADC_CHANNEL(0)
CLASSIC_ADC_CHANNEL(1)
CLASSIC_ADC_CHANNEL(2)
CLASSIC_ADC_CHANNEL(3)
#undef CLASSIC_ADC_CHANNEL
