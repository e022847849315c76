#pragma once
// The handler module of the Tesk-K5 family: the model lifecycle (open, reset and store
// commands, the update hold, the inactive-flag rules) and the exposure, frame-time and
// frame-rate handlers. One plug-in links this module, its generated tree and one definition of
// `k5::model` with the model's constants. The handlers are named by the tree and take the port
// and the caller's value; a setter may adjust the value it applied in the caller's record.
#include "camera/device_access.h"

#include <cstdint>

namespace k5 {

// How the exposure clock follows from the pixel clock (integer division before the
// conversion to float).
enum class ExposureClock { three_quarters, half, quarter };

// The grade constants of the frame-timing formulas.
struct Grade {
    int32_t k;                // grade factor
    int32_t reset_floor;      // F_R
    int32_t reset_offset;     // O_R
    int32_t clear_cap;        // longest ClearRSCycles
    int32_t short_limit;      // S_L: exposures up to this are short in the readout formula
    int32_t correction_add;   // A from FPGA revision 2000 on
    int32_t correction_add_1; // A below revision 2000
    int32_t correction_base;  // S_C
    int32_t block;            // B
    int32_t divisor;          // d
};

inline constexpr Grade kGradeG9{6, 4500, 384, 1536, 6035, 8, 14, 71, 468, 6};
inline constexpr Grade kGradeG8{4, 3000, 256, 1024, 4023, 6, 12, 69, 312, 4};
inline constexpr Grade kGradeG5{2, 1500, 128, 512, 2011, 4, 10, 68, 156, 2};
inline constexpr Grade kGradeG3{1, 750, 64, 256, 1005, 3, 9, 68, 78, 1};

struct ModelConstants {
    ExposureClock clock;
    uint16_t roi_w_modulo;
    Grade grade;
};

// Defined once by each plug-in of the family.
extern const ModelConstants model;

// ---- Module state: once per loaded plug-in, shared by all its ports.
extern uint16_t fpgaRev;
extern int32_t g_lock;
extern float maxFloat24BitReg;
extern int32_t maxLong24BitReg;
extern uint16_t ROI_W_MODULO;
extern int32_t curvix_values[5][4]; // per mode: value 1, value 2, time 1, time 2
extern uint8_t g_mroi_refresh_htot;
extern int32_t g_mroi_htot;
extern uint8_t g_buf[32];
extern char g_str[64];

// The longest wait for a camera that restarts or stores its settings; then the command ends
// with -1019 (time-out).
constexpr uint64_t kRestartBoundMs = 30000;
// The longest wait for a status bit the camera clears by itself; then -1019.
constexpr uint64_t kStatusBoundMs = 5000;

// Port record fields owned by this module.
float pixel_clock(int port);
float exposure_clock(int port);
int32_t sensor_taps(int port);
int32_t interface_taps(int port);

// Time conversions at the port's exposure clock.
int32_t ms_to_cycles(int port, float ms);
float cycles_to_ms(int port, int32_t cycles);

} // namespace k5

// ---- Lifecycle
StatusCode board_init(int port);
StatusCode resetCachedValues(int port);
StatusCode initSW(int port);
StatusCode lock_update_register(int port);
StatusCode update_register(int port);
StatusCode update_frame_widgets(int port);
StatusCode update_woi_widgets(int port);
StatusCode update_trigger_widgets(int port);
StatusCode update_digital_widgets(int port);
StatusCode update_lut_widgets(int port);
StatusCode update_curvix_widgets(int port);
StatusCode update_correction_widgets(int port);
StatusCode get_pixelclock(int port, VZValue* value);
StatusCode set_reset(int port, const VZValue* value);
StatusCode set_factoryreset(int port, const VZValue* value);
StatusCode set_boardreset(int port, const VZValue* value);
StatusCode set_savedefaults(int port, const VZValue* value);

// ---- Exposure, frame time and frame rate
StatusCode get_exptime(int port, VZValue* value);
StatusCode set_exptime(int port, const VZValue* value);
StatusCode get_frametime(int port, VZValue* value);
StatusCode set_frametime(int port, const VZValue* value);
StatusCode get_frameratecfr(int port, VZValue* value);
StatusCode set_frameratecfr(int port, const VZValue* value);
StatusCode get_frameratecfrMin(int port, VZValue* value);
StatusCode get_maxTime24BitReg(int port, VZValue* value);
StatusCode get_framerate(int port, VZValue* value);
StatusCode get_frameratemax(int port, VZValue* value);
StatusCode set_updateFrameRate(int port, const VZValue* value);
StatusCode get_triggerCFR(int port, VZValue* value);
StatusCode set_triggerCFR(int port, const VZValue* value);
StatusCode get_triggerInterleave(int port, VZValue* value);
StatusCode set_triggerInterleave(int port, const VZValue* value);
StatusCode calc_ro_cycles(int port, int32_t* cycles);
StatusCode set_interleaveTiming(int port);

// ---- Settings of other groups that the rules and the timing read
StatusCode get_triggerSource(int port, VZValue* value);
StatusCode get_levelControlled(int port, VZValue* value);
StatusCode get_triggerEnBurstTrigger(int port, VZValue* value);
StatusCode get_triggerBurstTriggerPeriodTime(int port, VZValue* value);
// The burst period setter belongs to the trigger group, which this module does not carry yet:
// it answers -995 (handler missing), so an exposure change with the burst trigger enabled fails
// instead of leaving the burst period stale.
StatusCode set_triggerBurstTriggerPeriodTime(int port, const VZValue* value);
StatusCode get_curvix_mode(int port, VZValue* value);
StatusCode get_curvix_time1(int port, VZValue* value);
StatusCode get_curvix_time2(int port, VZValue* value);
StatusCode get_digitalGain(int port, VZValue* value);
StatusCode get_lutEnregionlut(int port, VZValue* value);
StatusCode get_voltagesBlackleveloffset(int port, VZValue* value);
StatusCode set_voltagesBlackleveloffset(int port, const VZValue* value);
StatusCode get_windowWSensor(int port, VZValue* value);
StatusCode get_windowHSensor(int port, VZValue* value);
StatusCode get_decimationY(int port, VZValue* value);
StatusCode get_mroiEnable(int port, VZValue* value);
StatusCode set_mroiEnable(int port, const VZValue* value);
// The region table belongs to the window group, which this module does not carry yet: the total
// height answers -995 (handler missing), so nothing is computed from a table it cannot read.
StatusCode get_mroi_htot(int port, VZValue* value);
StatusCode set_DP_ROI_Y(int port);
