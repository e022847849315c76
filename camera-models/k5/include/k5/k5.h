#pragma once
// The handler module of the Tesk-K5 family (Tesk-K5, -K5U, -K5UX, the colour Tesk-K5Q and the
// reduced Kestov-K5 models): the model lifecycle, exposure and frame timing, Curvix, window and
// regions, trigger, LUTs, correction and gains, information and service handlers. It is compiled
// once; each plug-in links it with its generated tree and binding, which define the tokens, the
// handler names (k5/handlers.h) and `k5::model`, the model's constants from its line in the model
// list.
//
// Threads and sharing: the module state below (`fpgaRev`, the update hold `g_lock`, the 24-bit
// limits, the Curvix presets, the selected region, LUT address and convolver preset, the region
// total, the transfer and text buffers) and the inactive flags in the tree's records exist once
// per loaded plug-in and are shared by all the ports it serves; the last initialisation wins. One
// port is used from one thread at a time, and the module takes no locks. Text getters return
// `g_str`, valid until the next text getter of any port.
#include "camera/device_access.h"
#include "camera/framework.h"
#include "models/text_buffer.h"

#include <cstdint>

namespace k5 {

// How the exposure clock follows from the pixel clock (integer division before the conversion to
// float).
enum ExposureClock { three_quarters, half, quarter };

// The grade constants of the frame-timing formulas.
struct Grade {
    int32_t k;                // grade factor
    int32_t reset_floor;      // F_R
    int32_t reset_offset;     // O_R
    int32_t clear_cap;        // longest ClearRSCycles
    int32_t short_limit;      // S_L: exposures up to this are short in the readout formula; also
                              // the exposure above which the burst period adds interleave time
    int32_t correction_add;   // A from FPGA revision 2000 on
    int32_t correction_add_1; // A below revision 2000
    int32_t correction_base;  // S_C
    int32_t block;            // B
    int32_t divisor;          // d
};

inline constexpr Grade g9{6, 4500, 384, 1536, 6035, 8, 14, 71, 468, 6};
inline constexpr Grade g8{4, 3000, 256, 1024, 4023, 6, 12, 69, 312, 4};
inline constexpr Grade g5{2, 1500, 128, 512, 2011, 4, 10, 68, 156, 2};
inline constexpr Grade g3{1, 750, 64, 256, 1005, 3, 9, 68, 78, 1};

// The handler variant of a model: the mono models (full), the colour models without grey
// reference, gain correction and decimation (colour), and the Kestov-K5 models without frame
// cycles, regions, LUTs, Curvix and gains (reduced).
enum Variant { full, colour, reduced };

// The minimum read-out span of the window setters: a window that starts right of
// `start_threshold` ends at `min_end_high` or later, any other at `min_end_low` or later (moving
// its start); with `round_up_to_step` the end is then extended to a whole width step.
struct WindowRule {
    int32_t start_threshold; // S0
    int32_t min_end_high;    // ME1
    int32_t min_end_low;     // ME2
    bool round_up_to_step;
};

struct ModelConstants {
    ExposureClock clock;
    uint16_t roi_w_modulo; // width step of the window
    Grade grade;
    Variant variant;
    int32_t window_w_min; // Window.W minimum
    int32_t window_x_max; // Window.X maximum
    int32_t line_pause_unit;
    WindowRule window;
    // Whether the model has the update hold: without it `lock_update_register` does nothing and
    // every change takes effect at once, the closing `update_register` requesting the update.
    bool update_hold = true;
    // What the update register holds while the hold is taken (a lock bit holds at 1); its
    // opposite applies the held changes.
    int32_t update_hold_value = 0;
    // Whether the RAM test's PS status flags (0x134) are among the registers never cached.
    bool ram_test_status_volatile = true;
    // Whether the region LUT window keeps its first column and row when it would pass the
    // sensor's end (shortening the window) instead of moving back.
    bool lut_window_keeps_start = false;
    // Whether the burst-trigger period has the interleave timing of FPGA revision 2000 and above.
    bool burst_period_revision_2000 = true;
    // A family without revision state fixes the FPGA revision the handlers' rules compare
    // against (above every threshold); 0: the revision initSW reads from the camera.
    uint16_t revision = 0;
    // What the black-level offset register holds above the user's value with interleave on.
    int32_t black_level_interleave = 2;
    // Info.Typecode, Info.Serial and Info.FPGASensor go inactive once read.
    bool info_inactive_once_read = true;
    // The LUT0 and LUT1 handlers select the table that was selected before also after a failing
    // step (else the failing table stays selected).
    bool lut_select_restored_on_failure = false;
    // The quiet time after a board reset's restart before the baud rate is switched back.
    uint32_t board_reset_wait_ms = 0;
    // FrameRate goes inactive when it is read.
    bool frame_rate_goes_inactive = true;
    // FrameRate as the earlier generation's digit-by-digit text (two decimals cut, no leading 0).
    bool frame_rate_truncated = false;
    // The trigger rule also switches FrameRateCFR with the trigger source; Trigger.SWTrigger also
    // goes inactive while a Curvix mode is on.
    bool trigger_rule_frame_rate_cfr = true;
    bool sw_trigger_off_with_curvix = false;
    // The board initialisation reads the sensor taps (models without them divide by others).
    bool reads_sensor_taps = true;
    // Interleaved exposure switches the Curvix properties off.
    bool curvix_off_with_interleave = true;
    // The lower bound of the average grey value before a black reference is taken (the reduced
    // variant has its own window).
    int32_t black_reference_low = 240;
    // The trigger and strobe time registers count 2^time_register_shift exposure-clock cycles.
    int32_t time_register_shift = 0;
    // The register cache: addresses 0 to 4119 on these models; the families that link this
    // module for its handlers give their own.
    camera::RegisterCacheLayout cache{4120, false};
    // The blocks in which the LUT files go through the LUT data port (the table fill from a gain
    // or gamma value keeps 31-byte blocks).
    int lut_file_block = 31;
    // Saving the correction to flash also withdraws the calculation's validation (the Lumovo
    // models clear only the save's).
    bool save_clears_calculate = true;
};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

// ---- Module state: once per loaded plug-in, shared by all its ports.
extern uint16_t fpgaRev;
extern int32_t g_lock;
extern float maxFloat24BitReg;
extern int32_t maxLong24BitReg;
extern uint16_t ROI_W_MODULO;
extern int32_t curvix_values[5][4]; // per mode: value 1, value 2, time 1, time 2
extern uint16_t g_mroi_index;
extern uint16_t g_mroi_htot;
extern uint8_t g_mroi_refresh_htot;
extern uint16_t g_lutAddress;
extern uint16_t g_convolverPresets;
extern uint8_t g_buf[32];
using models::g_str; // the plug-in's one text buffer

// The FPGA revision the handlers' rules compare against.
inline uint16_t revision() {
    return model.revision ? model.revision : fpgaRev;
}

// Port record fields owned by this module.
float pixel_clock(int port);
float exposure_clock(int port);
int32_t sensor_taps(int port);
int32_t interface_taps(int port);
int32_t sensor_width(int port);
int32_t sensor_height(int port);

// ---- Shared with the families built on this module

// The open's port record: the pixel and exposure clocks, the 24-bit limits at that clock, the
// interface and sensor taps and the sensor size from the header. -994 without an exposure clock.
StatusCode store_port_record(int port, int32_t pixel_clock, float exposure_clock);

// Presets 1 to 4 of `table` (`curvix_values`, or a second response's) from the four 10-byte
// preset blocks (value 1, -, value 2, -, -, -, time 1 and time 2 as 16-bit words).
StatusCode read_curvix_presets(int port, const uint32_t (&blocks)[4], int32_t (*table)[4]);

// The cycles from switch point `time` (per mille) to the end of `exposure` cycles.
inline int32_t curvix_cycles(int32_t exposure, int32_t time) {
    const float product = static_cast<float>(exposure) * static_cast<float>(1000 - time);
    return static_cast<int32_t>(static_cast<double>(product) / 1000.0);
}

// The correction mode's extra read-out cycles from the block count n and the scaled span z:
// trunc((float(n - z) x 79/78 + 1) x d), none when negative.
inline int32_t correction_extension(int32_t n, int32_t z, int32_t d) {
    const double scaled = static_cast<double>(static_cast<float>(n - z)) * 1.0128205128205128 + 1.0;
    const auto e = static_cast<int32_t>(scaled * d);
    return e < 0 ? 0 : e;
}

// A Curvix parameter of the user preset: its getter and the camera-memory register that keeps it.
struct UserCurvixParameter {
    StatusCode (*getter)(int, VZValue*);
    PropertyToken stored;
};

// The start of a Curvix mode switch: a mode outside 0..4 refused (-994) before any write (it
// indexes the presets), the update hold taken, the current mode read, and when it is User_defined
// its parameters kept in the camera's memory. `mode_register` holds the mode.
StatusCode begin_curvix_mode(int port, PropertyToken mode_register, int32_t mode,
                             const UserCurvixParameter* user, int count, int32_t* current);

// Curvix switch point 1 or 2 of the main response counted from the exposure's start (the
// cycles are int(exposure x time / 1000)), each limiting its partner as the end-counted ones do.
StatusCode get_curvix_time_from_start(int port, int which, VZValue* value);
StatusCode set_curvix_time_from_start(int port, int which, const VZValue* value);

// ClearRSCycles for an exposure: the exposure less one, at most the grade's cap.
StatusCode write_clear_cycles(int port, int32_t exposure);
// The frame-rate text of `cycles` per frame at the port's exposure clock ("%.2f", whatever the
// locale), in the text buffer; 7.
StatusCode give_frame_rate(int port, int32_t cycles, VZValue* value);
// The FrameRate text: "N/A" unless free running, else "%.2f" of what `rate` gives (frames per
// second); the property is marked inactive where the model says so, and the result is 7.
StatusCode frame_rate_text(int port, VZValue* value, StatusCode (*rate)(int port, float* fps));

// The first steps of the trigger rule: with free running the exposure, Curvix mode and constant
// frame rate active and the trigger's properties inactive, with a trigger the other way round; then
// the burst trigger's properties inactive without the burst trigger, its switch inactive with level
// control.
void trigger_source_rule(int32_t source);
void burst_trigger_rule(bool burst, bool level);

// ExposureCycles, the clear cycles and, with interleave on, the interleave timing.
StatusCode write_exposure_cycles(int port, int32_t exposure, bool interleave);
// Curvix.Cycles2, then Curvix.Cycles1, from the switch points and the exposure; the same into a
// second response's cycle registers.
StatusCode write_curvix_cycles(int port, int32_t exposure, int32_t time1, int32_t time2);
StatusCode write_curvix_cycles(int port, PropertyToken cycles1, PropertyToken cycles2,
                               int32_t exposure, int32_t time1, int32_t time2);
// From FPGA revision 1014 on with the burst trigger on, its period written again (raised to what
// the frame needs now, as it follows the exposure and frame timing).
StatusCode refresh_burst_period(int port);

// A rectangle's new first row `y`, then its last row for the height it had, cut at the sensor's
// end: 6 when cut, else 0.
StatusCode move_first_row(int port, PropertyToken first, PropertyToken last, int32_t y,
                          int32_t height);
// The same keeping the first row: a rectangle past the last sensor row ends there, and the caller
// sees the height that is left.
StatusCode write_height_from_start(int port, PropertyToken first, PropertyToken last,
                                   const VZValue* height);
// The whole sensor: first column and row 0, the last ones at the sensor's end, in this order.
StatusCode write_whole_sensor(int port, PropertyToken x0, PropertyToken y0, PropertyToken x1,
                              PropertyToken y1);

// A text in the plug-in's text buffer; 0.
StatusCode give_text(const char* text, VZValue* value);
// "Rev: major.minor build: build" of a revision group, in the text buffer; 0 or the first read's
// failure.
StatusCode revision_text(int port, PropertyToken major, PropertyToken minor, PropertyToken build,
                         VZValue* value);

// Time conversions at the port's exposure clock: trunc(double(ms x clock) / 1000 + 0.5) with the
// product in single precision, saturated to the 32-bit range; cycles / clock x 1000.
int32_t ms_to_cycles(int port, float ms);
float cycles_to_ms(int port, int32_t cycles);
// The same for the trigger and strobe time registers (model.time_register_shift).
int32_t ms_to_time_count(int port, float ms);
float time_count_to_ms(int port, int32_t count);

} // namespace k5
