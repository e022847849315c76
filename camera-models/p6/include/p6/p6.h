#pragma once
// The handler module of the Tesk-P6 series (2048 x 2048 sensor read through 16, 8, 4 or 2 taps)
// and the base of the families that share its sensor timing: open with the sensor's chip-ID gate,
// exposure in whole row steps, multislope response, windows whose width picks the taps, eight
// row regions with their file, analog gain and the column correction with its file. It links the
// later generation's common handlers and the Tesk-K5 module at a fixed revision (update hold,
// 24-bit limits, region index, LUTs, counters, information). What differs between models is
// `p6::model`, from each plug-in's line in the model list.
//
// Threads and sharing: `g_reg73`, `g_dummyline`, `g_expOffset`, `camRev`, the window steps, the
// multislope presets and `g_colCorrectionAddress` below, the Tesk-K5 state it works with (the
// update hold, the 24-bit limits `maxFloat24BitReg`/`maxLong24BitReg`, the region index) and the
// inactive flags of the tree's records exist once per loaded plug-in and are shared by all the
// ports it serves: the camera opened last sets them. One port is used from one thread at a time;
// no locks are taken.
#include "camera/device_access.h"

#include <cstdint>

namespace p6 {

// Widths up to a use 16 taps, up to b 8, up to c 4, wider 2; the integration start delay of
// each tap mode.
struct TapSwitching {
    int32_t a, b, c;
    int32_t start_delay[4];
};

inline constexpr TapSwitching taps_g8{512, 1024, 2048, {113, 241, 500, 1016}};
inline constexpr TapSwitching taps_g9{640, 1280, 2048, {113, 241, 500, 1016}};

// The column-correction registers: status (bit 0 busy), command, table address (low byte, high
// byte after it) and the data port.
struct ColumnCorrection {
    uint32_t status = 0x1AC;
    uint32_t command = 0x1AD;
    uint32_t address = 0x1A9;
    uint32_t data = 0x1A8;
};

struct ModelConstants {
    int32_t sensor_clock = 40000000;
    // 129 cycles in seconds: the unit of the sensor's own share of the exposure.
    double k = 3.225e-6;
    uint8_t chip_id = 0x43;
    // The window steps up to microcontroller revision 299 and above it.
    int32_t modulo_low = 2;
    int32_t modulo_high = 8;
    // Cycles the knee registers hold beyond the knee arithmetic in tap mode 0; 0 for none.
    int32_t knee_offset = 68;
    TapSwitching taps = taps_g8;
    // Colour models decimate in pairs of rows.
    bool colour = false;
    ColumnCorrection column{};
    // Models without the column correction leave its registers to the cache.
    bool has_column_correction = true;
    // The read-out cycles of one row at 1 tap: R = row_length / taps, also the knee-time step.
    int32_t row_length = 2064;
    // Exposure in whole 129-cycle steps of at least 2 cycles; off: the cycles as computed.
    bool exposure_in_row_steps = true;
    // Cycles the read-out time adds at its end (the line-scan timing adds none).
    int32_t readout_tail = 129;
    // The shortest exposure beyond the offset in ms; 0: two cycles.
    float min_exposure_ms = 0;
    // The sensor row of image row 0: ROI.Y and the sensor region rows hold the user's row plus it.
    int32_t row_offset = 0;
    // The region end marker on region 0 keeps it as a region of one row.
    bool end_marker_keeps_first_region = false;
    // Window.Y moves in single rows even on a colour model.
    bool window_y_single_rows = false;
    // The smallest colour window height (0: the row-pair rule alone).
    int32_t colour_height_min = 0;
    // Switching the regions on or off maps a colour height to whole row pairs also at decimation
    // 1 (an odd height loses its last row), as the line-scan colour model does.
    bool switch_rows_in_pairs = false;
    // The counter-reset command on the next trigger.
    uint32_t reset_counter_next_trigger = 0x108;
};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

// ---- Module state: once per loaded plug-in, shared by all its ports.
extern uint8_t g_reg73;     // the sensor's frame-overhead length
extern uint8_t g_dummyline; // non-zero: one dummy row per frame
extern float g_expOffset;   // ms the sensor adds to the programmed exposure
extern uint16_t camRev;     // microcontroller revision, major x 100 + minor
extern int32_t ROI_X_MODULO;
extern int32_t ROI_W_MODULO;
// Per multislope mode 0..4: slopes, value 1, value 2, time 1, time 2.
extern int32_t multislope_values[5][5];
extern int32_t g_colCorrectionAddress;

// ---- Sensor timing of tap mode m (0..3)
inline int32_t taps_of(int32_t m) {
    return 16 >> (m & 3);
}
// The row time R, also the step of the knee times.
inline int32_t row_cycles(int32_t m) {
    return model.row_length / taps_of(m);
}
// The frame overhead F.
inline int32_t frame_overhead(int32_t m) {
    return (32 / taps_of(m) + g_reg73) * 129;
}

// A frame or burst period in cycles: trunc(ms x clock / 1000 + 0.5) in double precision.
int32_t period_cycles(int port, float ms);

// The read rows of a user height h at row decimation d (colour: whole row pairs).
int32_t map_rows(int32_t h, int32_t d);
// The user height of r read rows (switching regions on).
int32_t unmap_rows(int32_t r, int32_t d);

// The first steps of every open on this sensor timing: volatile registers, the port record's
// clocks, sizes and taps (and the 24-bit limits) from the camera's header.
StatusCode open_port_record(int port);

} // namespace p6
