#pragma once
// The Tesk-G6-H3 model (Tesk-G6-H3-g11): an 80 MHz sensor read through up to 16 outputs, 25-bit
// exposure and frame registers, an exposure-ready delay stretched to the interface's data rate and
// the frame register holding half the frame period. The rest is the Tesk-T9, Tesk-Y5, Tesk-P6,
// later generation and Tesk-K5 handlers, linked with this model's registers.
//
// Threads and sharing: one set of this module's state exists per loaded plug-in and is shared by
// all its ports: the 24- and 25-bit time limits (the last open's clock sets them for every
// port), `camRev`, the window modulos, the multislope presets, and the selected ROI-element row
// and element (the selected region is the Tesk-K5 module's `g_mroi_index`): all ports show the
// same selection. One port is used from one thread at a time; no locks are taken.
#include <cstdint>

namespace g6h3 {

struct ModelConstants {};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

constexpr float kSensorClock = 80000000.0f;

struct Limits {
    float max_float24 = 0, max_float25 = 0; // ms
    int32_t max_long24 = 0, max_long25 = 0; // cycles
};
extern Limits g_limits;
extern uint16_t camRev;
extern int32_t ROI_X_MODULO, ROI_W_MODULO;
extern uint16_t g_roiElements_indexVer, g_roiElements_indexHor;

// Vertical regions, and ROI elements per row and rows of elements.
constexpr uint32_t kRegions = 8;
constexpr uint32_t kElementsPerRowMax = 16;

// {NrSlopes, Value1, Value2, Time1, Time2} by Multislope.Mode; row 0 is Off.
extern int32_t multislope_values[5][5];

// The limits a clock of `clk` Hz gives the 24- and 25-bit cycle registers.
Limits limits_at(float clk);

// Cycles of `ms` at `clk`, rounded: the product in single precision, as the camera's tools do.
int32_t cycles_of(float ms, float clk);

// The sign-magnitude coding of an ADC offset (bits 0-9 magnitude, bit 10 sign).
int32_t offset_code(int32_t v);
int32_t offset_value(int32_t code);

// Multislope: a per-mille time `t` as a slope register over `u` usable exposure cycles and back,
// the DAC codes of the two levels and the DAC command word.
int32_t slope_cycles(int32_t t, int32_t u);
int32_t slope_time(int32_t c, int32_t u);
int32_t dac_code1(int32_t v);
int32_t dac_code2(int32_t v);
int32_t dac_word(int32_t channel, int32_t code);

// The horizontal blanking of a row of `w` columns at sensor tap code `tap_code` and output code
// `mux` (2 while the image-burst memory takes the frames).
int32_t row_blanking(int32_t w, int32_t tap_code, int32_t mux, bool burst);

// The horizontal blanking and row time of rows that send `packed` columns out of a sensor window
// `window` columns wide, written to the sensor (minimum blanking while the image-burst memory
// takes the frames).
int apply_row_timing(int port, int32_t packed, int32_t window, bool burst);

// The window set to the rectangle that encloses every ROI element in use.
int enclose_roi_elements(int port);

// The interface width and the height of one sensor frame (of a combined image: one of its
// frames), and the pixels of such an image.
int interface_frame(int port, int32_t* w, int32_t* h);
int image_size(int port, uint32_t* pixels);

} // namespace g6h3
