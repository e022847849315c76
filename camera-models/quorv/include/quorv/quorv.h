#pragma once
// The Quorv-B3U-S8-g7 handlers on the 32-bit register link: the model's register transfers, its
// clocks and sizes in the port record, the plug-in globals (one set per loaded plug-in, shared by
// all ports: the caller makes one call into a plug-in at a time), and the support routines the
// handler files share. Nothing here is safe to call from two threads at once.
#include "camera/device_access.h"

#include <cstdint>
#include <filesystem>

namespace quorv {

// Per-model constants of the family (one model so far: nothing differs yet).
struct ModelConstants {};
extern const ModelConstants model;

// ---- Register transfers (least significant byte first)
StatusCode get32(int port, uint32_t address, uint32_t* value);
StatusCode put32(int port, uint32_t address, uint32_t value);
StatusCode get16(int port, uint32_t address, uint32_t* value);
StatusCode put16(int port, uint32_t address, uint32_t value);
StatusCode get8(int port, uint32_t address, uint32_t* value);
StatusCode put8(int port, uint32_t address, uint32_t value);
StatusCode get_float(int port, uint32_t address, float* value);
StatusCode put_float(int port, uint32_t address, float value);
// Reads the 32-bit register, replaces the bits of `mask` by those of `bits`, writes it back.
StatusCode update_bits32(int port, uint32_t address, uint32_t mask, uint32_t bits);
StatusCode update_bits16(int port, uint32_t address, uint32_t mask, uint32_t bits);

// ---- The port record's model fields (filled by handler_init)
double pixel_clock(int port);
double internal_clock(int port);
double sensor_clock(int port);
int32_t resolution_x(int port);
int32_t resolution_y(int port);
void set_clocks(int port, float pixel, float internal, float sensor);
void set_sizes(int port, int32_t x, int32_t y, int32_t interface_taps, int32_t sensor_taps);
// The clock ratio k = (u8)trunc(internal / sensor); -1003 ("invalid") when a clock is 0.
StatusCode clock_ratio(int port, uint32_t* k);

// ---- Time conversions in internal-clock cycles (double arithmetic)
float cycles_to_ms(int port, double cycles);
uint32_t ms_to_cycles(int port, double ms);
// A 32-bit cycle register as milliseconds into value->value.f; 0 or the read's failure.
StatusCode get_time_register(int port, uint32_t address, VZValue* value);

// ---- Plug-in globals
struct Globals {
    uint8_t lock = 0;      // the register-update hold is on
    uint32_t acq = 0;      // acquisition ran when the hold began
    float max_float24 = 0; // ms a 24-bit cycle register holds
    float max_float32 = 0; // ms a 32-bit cycle register holds
    // Multiple-ROI totals and the region the bands span.
    uint8_t mroi_refresh_htot = 1;
    uint16_t mroi_htot = 0;
    uint16_t mroi_sens_y = 0;
    uint16_t mroi_sens_h = 0;
    int32_t mroi_blanking_reduction = 0;
    // The entries LUT0.Value and LUT1.Value address.
    uint32_t lut_address[2] = {0, 0};
    // Cooler settings and averages.
    int32_t tec_level0 = 1500;
    int32_t tec_level1 = 1200;
    int32_t measure_time = 10;
    int32_t sample_period = 200;
    int32_t dc_current_monitor = 1500;
    int32_t avg_current = 0;
    float avg_current_amp = 0;
    int32_t avg_temp_snake = 0;
    int32_t tec_current_temp_avg = 0;
};
extern Globals g;

// ---- Support routines (Parts of the timing model other handler files use)
StatusCode updateTiming(int port);
StatusCode exposure_again(int port);
StatusCode calc_exp_rdy_delay_base(int port, uint32_t exposure, uint32_t* cycles);
StatusCode calc_ro_time_base(int port, uint32_t exposure, bool recompute, float* ms);
StatusCode calc_data_rate_delay(int port, uint32_t* cycles);
StatusCode window_h_sensor(int port, uint32_t* rows);
StatusCode window_h_interface_no_combine(int port, uint32_t* rows);
StatusCode mroi_on(int port, bool* on);
StatusCode recompute_mroi_htot(int port);
StatusCode updateROI_X(int port);
StatusCode updateROI_Y(int port);
StatusCode acqStop(int port, uint32_t* was_active);
StatusCode acqStart(int port, const uint32_t* was_active);
// Bits per pixel of a DataResolution code; 0 for a code without one.
int bits_per_pixel(uint32_t code);

// The folder of the cooler's measurement file "TECMeasures.csv": the setting "MeasureFolder" of
// group "TEC" in the per-user store "quorv_b3u_s8_g7", else $XDG_DATA_HOME/vz/quorv_b3u_s8_g7
// (XDG_DATA_HOME defaults to ~/.local/share).
std::filesystem::path measurement_folder();

// The camera command word, then the wait until the camera answers a ping again (bounded).
StatusCode command_and_wait(int port, uint32_t command);

// Registers of the model that several handler files use.
constexpr uint32_t kHold = 0x8;
constexpr uint32_t kAcquisitionCommand = 0x804;
constexpr uint32_t kAcquisitionStatus = 0x81C;
constexpr uint32_t kCommandWord = 0x20000000;
constexpr uint32_t kFlags =
    0x20000006; // 16 bits: uCAutoInc, power down, interleave, auto threshold
constexpr uint32_t kFlagsWide = 0x20000008; // counter resets, grey reference, frame-rate mode
constexpr uint32_t kExposureCycles = 0x200;
constexpr uint32_t kExpReadyDelay = 0x208;
constexpr uint32_t kReadoutExtra = 0x214;
constexpr uint32_t kFrameCycles = 0x814;
constexpr uint32_t kFrameRateEnable = 0x818;
constexpr uint32_t kExposureMode = 0x824;
constexpr uint32_t kDataRate = 0x20000070;
constexpr uint32_t kRoiX = 0x280, kRoiW = 0x284, kRoiY = 0x250, kRoiH = 0x254;
constexpr uint32_t kSensorX = 0x240, kSensorW = 0x244;
constexpr uint32_t kInterfaceX = 0x4C8, kInterfaceW = 0x4CC, kInterfaceY = 0x4D0,
                   kInterfaceH = 0x4D4;
constexpr uint32_t kSensorRows = 0x568;
constexpr uint32_t kFullWell = 0x10C;
constexpr uint32_t kStartDelay = 0x210;
constexpr uint32_t kBinningX = 0x584, kBinningY = 0x588, kBitshift = 0x58C, kSaturation = 0x590;
constexpr uint32_t kChannels = 0x12C;
constexpr uint32_t kCombineFrames = 0xD84, kCombineTimeout = 0xD88;
constexpr uint32_t kRegionEntry = 0x300, kRegionIndex = 0x304, kRegionEnable = 0x308;
constexpr uint32_t kSavedRoiY = 0x20000048, kSavedRoiH = 0x2000004A;
constexpr uint32_t kDataResolution = 0x440, kInterfaceTaps = 0x444;
constexpr uint32_t kCrosshairX = 0x3CC;
constexpr uint32_t kLutSelect = 0x500, kLutData = 0x504, kLutAddress = 0x508;
constexpr uint32_t kLutRegionX = 0x50C, kLutRegionY = 0x510, kLutRegionW = 0x514,
                   kLutRegionH = 0x518, kLutRegionEnable = 0x520;

constexpr uint32_t kModeTimed = 0, kModeTriggerControlled = 2;
constexpr int kMono16 = 6;

} // namespace quorv
