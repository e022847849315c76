#pragma once
// The handler module of the classic Norrel-N7 and Norrel-C9 cameras on the nibble link: the port
// state, the type-code tables, EEPROM write enable, the ADC bit, the DAC and its conversions, the
// reset and store commands and the activity rules (state.cpp); exposure, frame timing, trigger,
// window, line hopping and line masks (timing.cpp); LUT, Curvix, skim, offsets and ADC channel
// offsets (levels.cpp). The Norrel-C9 plug-ins bind the handlers of c9.def first.
//
// Handler addresses (the link's map): 0x0xxx registers, 0x2xxx registers while the ADC bit is set,
// 0x1xxx and 0x9xxx the first EEPROM, 0x3xxx the second (ADC bit set), 0x4xxx-0x8xxx RAM banks 0-4.
//
// Threads and sharing: the slot numbers, the line-mask cache and the text buffer exist once per
// loaded plug-in and are shared by all its ports; one operation runs at a time.
#include "camera/device_access.h"

#include <cstdint>

namespace classic {

struct ModelConstants {};
extern const ModelConstants model;

// ---- Type codes
struct TypeInfo {
    int32_t code;
    int32_t pixel_clock; // Hz, 0: not set
    float exposure_clock;
    float pixels_per_clock;
    int32_t width, height; // 0: not set
    char group;            // read-out constants A, B or C
    int32_t lut_entries;
    bool woi;         // update_woi_widgets runs with update_widgets
    bool adc_restore; // FactoryReset restores the ADC offsets on firmware above 17
};
// The entry of a type code; an unknown code gets group C, 1024 entries and nothing set.
const TypeInfo& type_info(int32_t code);

// ---- Port state (fields of the framework's record)
DeviceRecord& record(int port);
inline int32_t type_code(int port) {
    return record(port).model_code;
}
inline float pixel_clock(int port) {
    return record(port).clocks[0];
}
inline float exposure_clock(int port) {
    return record(port).clocks[1];
}
inline float pixels_per_clock(int port) {
    return record(port).clocks[2];
}
int32_t& curvix_level1(int port);
int32_t& curvix_level2(int port);
float curvix_comp(int port);
void set_curvix_comp(int port, float percent);
bool fast_camera(int port); // a 40 MHz or 80 MHz pixel clock

// ---- Module state
struct MaskEntry {
    int32_t start, end;
};
extern MaskEntry g_mroi_cache[16];
extern int32_t g_load_lut_slot;
extern int32_t g_save_lut_slot;

// ---- DAC
constexpr unsigned kSkimChannel = 3;
constexpr unsigned kCurvixChannel = 4;
constexpr unsigned kOffsetChannel = 5;
constexpr unsigned kSkimSwitchOn = 0x5000;
unsigned dac_reg_low(int cmd, unsigned channel, unsigned value);
unsigned dac_reg_high(int cmd, unsigned channel, unsigned value);
unsigned voltage_to_dac(unsigned value16, int channel);
unsigned dac_to_voltage(unsigned word);
StatusCode write_dac(int port, unsigned cmd, unsigned channel, unsigned value10);
StatusCode set_dac(int port, unsigned channel, unsigned value16);

// ---- Registers, banks and EEPROM
constexpr uint32_t kBank0 = 0x4030; // register 48 of bank 0; bank b at + 0x1000 b
constexpr uint32_t kLutControl = 0x2006;
constexpr uint32_t kLutLoad = 0x2004;
constexpr uint32_t kLutData = 0x2008;
constexpr uint32_t kLutAddress = 0x2009;
StatusCode eeprom_write_enable(int port, bool enable);
StatusCode adc_on_off(int port, bool on);
StatusCode wait_reset(int port);
StatusCode store_defaults(int port, bool masks);
// The whole-number millivolts of a DAC16 value and back (80..2420 mV).
int32_t dac16_to_millivolts(unsigned dac16);
unsigned millivolts_to_dac16(int32_t mv);

// ---- Timing
// The read-out time in ms; `masks`: the line masks count when they are on.
StatusCode readout_ms(int port, bool masks, float* ms);
StatusCode reapply_exposure(int port);

// ---- LUT
int32_t lut_entries(int port);

} // namespace classic
