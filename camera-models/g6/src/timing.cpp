// The Tesk-G6 timing: the line length from the read-out and interface timing, the exposure as
// whole lines plus a remainder, the exposure-ready delay, read-out time and frame period that
// follow it, frame time, extra lines, and the trigger source and burst period.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6/g6.h"
#include "g6/handlers.h"
#include "g6/tokens.h"
#include "internal.h"
#include "k5/k5.h"
#include "models/exposure.h"
#include "models/generation.h"

#include <algorithm>
#include <cmath>

using namespace models;
using namespace g6;
using camera::status::kAffectedOther;
using camera::status::kInvalidRange;

namespace {

constexpr uint32_t kLineTimeTerm = 0x10C;      // high byte
constexpr uint32_t kFramePeriod = 0x118;       // lines
constexpr uint32_t kFramePeriodAddLow = 0x10A; // low byte
constexpr uint32_t kFramePeriodAdd = 0x120;    // bits 0..10
// The cycles the exposure-ready delay ends before the last line.
constexpr int32_t kReadyDelayLead = 42;
// The cycles a frame adds beyond integration, ready delay and read-out.
constexpr int64_t kFrameOverhead = 112;
// A remainder above this many units starts one more line of the integration.
constexpr int32_t kRemainderOfLine = 35;

float clock(int port) {
    return k5::exposure_clock(port);
}

float ms_of(int port, int64_t cycles) {
    return static_cast<float>(cycles) / clock(port) * 1000.0f;
}

// The line length and the whole lines and remainder of the integration.
struct Integration {
    // ll and c count units of 8 clocks, nl counts lines of ll units.
    int32_t ll = 0, nl = 0, c = 0;
};

StatusCode read_integration(int port, Integration* i) {
    VZ_TRY(field(port, g_t_line_length_aux, &i->ll));
    VZ_TRY(field(port, g_t_roi1_roi1_integration_time_num_lines, &i->nl));
    return field(port, g_t_roi1_roi1_integration_time_clk, &i->c);
}

StatusCode read_extra_lines(int port, int32_t* x) {
    return field(port, g_t_extra_lines_aux, x);
}

// The read-out lines after the integration: the initial lines, two per binned pair and the
// sensor's own, fewer with the expanded read-out.
StatusCode readout_lines(int port, int32_t bin, int32_t* lines) {
    // With 4 initial lines, binning on and the normal read-out this gives 4 + 2 + 10 = 16 lines.
    int32_t il = 0, expanded = 0;
    VZ_TRY(field(port, g_t_clamp_init_line_nb, &il));
    VZ_TRY(field(port, g_t_miscel2_roi_expanded, &expanded));
    *lines = il + 2 * bin + (expanded ? 4 : 10);
    return 0;
}

// The frame period in lines; the extra lines count twice as the camera expects it.
StatusCode write_frame_period(int port) {
    Integration i;
    int32_t il = 0, expanded = 0, hs = 0, x = 0, add = 0, add_low = 0;
    VZ_TRY(read_integration(port, &i));
    VZ_TRY(field(port, g_t_clamp_init_line_nb, &il));
    VZ_TRY(field(port, g_t_miscel2_roi_expanded, &expanded));
    VZ_TRY(read_value(port, get_windowHSensor, &hs));
    VZ_TRY(read_extra_lines(port, &x));
    VZ_TRY(read_word(port, kFramePeriodAdd, &add));
    VZ_TRY(read_word(port, kFramePeriodAddLow, &add_low));
    // The remainder of the integration is not counted here, just its whole lines. With nl 100, il
    // 4, hs 1024, x 1, the normal read-out and both added fields 0, the sum is 100 + 4 + 1024 + 1
    // + 9 + 1 = 1139. Sums beyond 16 bits are held at 65535.
    const int64_t lines = static_cast<int64_t>(i.nl) + il + hs + x + (expanded ? 3 : 9) +
                          (add & 0x7FF) + x + (add_low & 0xFF);
    return write_word(port, kFramePeriod,
                      static_cast<int32_t>(std::clamp<int64_t>(lines, 0, 0xFFFF)));
}

// No limit is applied here: the callers cap the time at maxFloat24BitReg first.
StatusCode write_frame_cycles(int port, float ms) {
    return write_int(port, g_t_frame_cycles, k5::ms_to_cycles(port, ms));
}

// Setting the stored period again lets the setter raise it to the frame's present minimum; a
// period that is still long enough keeps its value.
StatusCode reapply_burst_period(int port) {
    VZValue period{};
    VZ_TRY(get_triggerBurstTriggerPeriodTime(port, &period));
    return set_triggerBurstTriggerPeriodTime(port, &period);
}

} // namespace

// ---- Line length

StatusCode g6_get_lineLength(int port, VZValue* value) {
    return read_into(port, g_t_line_length_aux, value);
}

// The value passed in is ignored: the length follows from the current window, read-out mode and
// clocks, so this has to run again after one of them changes.
StatusCode g6_set_lineLength(int port, const VZValue*) {
    if (model.fixed_line_length)
        return write_int(port, g_t_line_length_aux, model.fixed_line_length);
    int32_t mode = 0, p = 0, term = 0, w = 0;
    VZ_TRY(field(port, g_t_ctrl_roi_readout_mode, &mode));
    if (mode == 0)
        VZ_TRY(field(port, g_t_pix_time_read5t_width, &p));
    else if (mode == 1)
        VZ_TRY(field(port, g_t_pix_time_read4t_width, &p));
    else
        p = mode;
    VZ_TRY(read_word(port, kLineTimeTerm, &term));
    VZ_TRY(read_value(port, get_windowW, &w));
    const float clk = clock(port);
    // The terms b + 1064 and 40 are scaled by clk / 120 MHz into sensor clock cycles, while the
    // width p is added unscaled.
    const int32_t b = term >> 8;
    // Products in single precision, quotients and sums in double, each term kept in single.
    const auto a = static_cast<float>(
        static_cast<double>(static_cast<float>(b + 1064) * clk) / 120000000.0 + (p + 2) * 2);
    const double pixel = static_cast<double>(40.0f * clk) / 120000000.0;
    // A camera that reports no interface rate sets no interface limit.
    const double rate = camera::device_record(port)->clocks[2];
    const double transfer = rate > 0 ? static_cast<double>(static_cast<float>(w) * clk) / rate : 0;
    const auto bound = static_cast<float>(transfer + pixel);
    // The slower of sensor and interface decides, rounded up to whole units of 8 clocks. With clk
    // 120 MHz, b 0, p 11, w 1280 and a rate of 480 MHz, a is 1064 + 26 = 1090 and bound is 320 +
    // 40 = 360, so 1090 / 8 = 136.25 becomes 137.
    const double units = std::ceil(static_cast<double>(std::max(a, bound)) / 8.0);
    // The negated form also rejects a NaN, which would pass a plain test for too small or too
    // large, and it does so before the cast to an integer.
    if (!(units >= 0 && units <= 2047))
        return kInvalidRange;
    return write_int(port, g_t_line_length_aux, static_cast<int32_t>(units));
}

// ---- Integration

StatusCode g6_get_minROI1IntTimeClk(int port, VZValue* value) {
    int32_t nl = 0, mode = 0;
    VZ_TRY(field(port, g_t_roi1_roi1_integration_time_num_lines, &nl));
    VZ_TRY(field(port, g_t_ctrl_roi_readout_mode, &mode));
    // Below one whole line the sensor needs a remainder: 100 units in readout mode 0, one in
    // every other.
    value->value.i = nl > 0 ? 0 : mode == 0 ? 100 : 1;
    return 0;
}

StatusCode g6_get_maxROI1IntTimeClk(int port, VZValue* value) {
    int32_t ll = 0, factor = 0;
    VZ_TRY(field(port, g_t_line_length_aux, &ll));
    VZ_TRY(field(port, g_t_chain_cfg_int_clk_mult_factor, &factor));
    // The line in clocks is divided by 8, 16, 32 or 64 as the factor's two low bits say: a line
    // length of 250 allows 250 units at factor 0, 125 at 1 and 31 at 3.
    value->value.i = ll * 8 / (8 << (factor & 3));
    return 0;
}

StatusCode g6_get_expCycles(int port, VZValue* value) {
    Integration i;
    VZ_TRY(read_integration(port, &i));
    // The sum is formed in 64 bits and held at INT32_MAX. With ll 250, nl 100 and c 125 it is
    // 25125 * 8 = 201000 cycles.
    const int64_t e = (static_cast<int64_t>(i.nl) * i.ll + i.c) * 8;
    value->value.i = static_cast<int32_t>(std::min<int64_t>(e, INT32_MAX));
    return 0;
}

StatusCode g6_set_expCycles(int port, const VZValue* value) {
    int32_t ll = 0;
    VZ_TRY(field(port, g_t_line_length_aux, &ll));
    // Without a line length the exposure has no lines to count in.
    if (ll < 1 || value->value.i < 0)
        return kInvalidRange;
    // The whole part of q is the line count and its fraction the share of one more line. With ll
    // 250 a line has 2000 cycles, so 201000 cycles give q = 100.5: 100 lines and 125 units.
    const float q = static_cast<float>(value->value.i) / static_cast<float>(ll * 8);
    const auto nl = static_cast<int32_t>(q);
    // The line count must be written before the limits are read, since get_minROI1IntTimeClk
    // decides from the register whether a remainder is required.
    VZ_TRY(write_int(port, g_t_roi1_roi1_integration_time_num_lines, nl));
    auto c = static_cast<int32_t>(static_cast<float>(ll) * (q - static_cast<float>(nl)));
    int32_t low = 0, high = 0;
    VZ_TRY(read_value(port, get_minROI1IntTimeClk, &low));
    VZ_TRY(read_value(port, get_maxROI1IntTimeClk, &high));
    // The upper limit is applied last and wins if the two cross: in readout mode 0 with no whole
    // line, ll 80 and factor 0, the limits are 100 and 80, and c becomes 80.
    c = std::min(std::max(c, low), high);
    VZ_TRY(write_int(port, g_t_roi1_roi1_integration_time_clk, c));
    return kAffectedOther;
}

// ---- Exposure and read-out

StatusCode g6_get_exptime(int port, VZValue* value) {
    int32_t e = 0;
    VZ_TRY(read_value(port, get_expCycles, &e));
    value->value.f = k5::cycles_to_ms(port, e);
    return 0;
}

// Works from the registers as they stand, so the integration and the ready delay must be written
// first. max_exposure is left untouched while the time fits, hence the callers preset it.
StatusCode g6::readout(int port, float* ms, int32_t* max_exposure) {
    Integration i;
    int32_t bin = 0, r = 0, lines = 0;
    VZ_TRY(read_integration(port, &i));
    VZ_TRY(binning(port, &bin));
    VZ_TRY(field(port, g_t_exp_ready_delay_cycles, &r));
    VZ_TRY(readout_lines(port, bin, &lines));
    const int64_t line = static_cast<int64_t>(i.ll) * 8;
    const int64_t integration = line * (i.c > kRemainderOfLine ? i.nl + 1 : i.nl);
    const int64_t t = line * lines;
    *ms = ms_of(port, t + integration + r + kFrameOverhead);
    if (*ms > k5::maxFloat24BitReg) {
        // The cycles of the longest frame, less everything that is not exposure. One further line
        // is taken off because the remainder can add a whole line to the integration.
        const auto fits = static_cast<int64_t>(clock(port) / 1000.0 * k5::maxFloat24BitReg);
        *max_exposure = static_cast<int32_t>(
            std::clamp<int64_t>(fits - line - r - t - kFrameOverhead, 0, INT32_MAX));
    }
    return 0;
}

StatusCode g6_calc_ro_time(int port, float* ms) {
    int32_t unused = 0;
    return readout(port, ms, &unused);
}

StatusCode g6_set_exptime(int port, const VZValue* value) {
    // The update hold keeps the sensor from taking the lines, remainder, delay and frame period
    // one by one; update_register at the end lets them act together.
    VZ_TRY(lock_update_register(port));
    int32_t hs = 0, x = 0, ll = 0, bin = 0;
    VZ_TRY(read_value(port, get_windowHSensor, &hs));
    VZ_TRY(call_setter(port, set_expCycles, VZ_INT, k5::ms_to_cycles(port, value->value.f)));
    VZ_TRY(read_extra_lines(port, &x));
    VZ_TRY(field(port, g_t_line_length_aux, &ll));
    VZ_TRY(binning(port, &bin));
    // For 1024 sensor rows, 1 extra line, no binning and ll 250 the delay is 1025 * 2000 - 42 =
    // 2049958 cycles. It has to be written before readout, which reads it back.
    const int64_t delay = static_cast<int64_t>(hs + x - 2 * bin) * ll * 8 - kReadyDelayLead;
    VZ_TRY(write_int(port, g_t_exp_ready_delay_cycles,
                     static_cast<int32_t>(std::clamp<int64_t>(delay, 0, 0xFFFFFF))));
    float ro = 0;
    int32_t max_exposure = 0;
    VZ_TRY(readout(port, &ro, &max_exposure));
    int32_t cfr = 0, source = 0, burst = 0;
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    VZ_TRY(read_value(port, get_triggerSource, &source));
    VZ_TRY(read_value(port, get_triggerEnBurstTrigger, &burst));
    bool too_long = false;
    // With constant frame rate or a triggered burst the frame time is a setting of its own and is
    // just raised when the read-out outgrows it; otherwise it follows the read-out both ways.
    if (cfr || (source && burst)) {
        float ft = 0;
        VZ_TRY(read_value(port, get_frametime, &ft));
        if (ro > ft) {
            if (ro > k5::maxFloat24BitReg) {
                ro = k5::maxFloat24BitReg;
                too_long = true;
            }
            VZ_TRY(write_frame_cycles(port, ro));
        }
    } else {
        VZ_TRY(write_frame_cycles(port, std::min(ro, k5::maxFloat24BitReg)));
    }
    // The shortened exposure must be in the registers before write_frame_period, which takes its
    // line count from them.
    if (too_long)
        VZ_TRY(call_setter(port, set_expCycles, VZ_INT, max_exposure));
    VZ_TRY(write_frame_period(port));
    // The new read-out or frame time may exceed the burst period, so the period is checked against
    // it again.
    if (burst)
        VZ_TRY(reapply_burst_period(port));
    // The caller gets back the exposure the registers now hold, with its rounding to units and any
    // shortening, not the one requested.
    VZ_TRY(get_exptime(port, writable(value)));
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

// ---- Frame time and rate

StatusCode g6_set_frametime(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    float ro = 0;
    VZ_TRY(calc_ro_time(port, &ro));
    // The read-out is the floor and the 24-bit limit the ceiling, which wins if they cross: a
    // request of 10 ms with a read-out of 26 ms gives 26 ms.
    const float ms = std::min(std::max(value->value.f, ro), k5::maxFloat24BitReg);
    VZ_TRY(write_frame_cycles(port, ms));
    writable(value)->value.f = ms;
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

namespace {

// What a frame takes: the frame time under constant frame rate, else the read-out (ms).
StatusCode frame_or_readout(int port, float* ms) {
    int32_t cfr = 0;
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    if (cfr)
        return read_value(port, get_frametime, ms);
    return calc_ro_time(port, ms);
}

} // namespace

// ---- Extra lines

StatusCode g6_get_extraLineNb(int port, VZValue* value) {
    return read_into(port, g_t_extra_lines_aux, value);
}

StatusCode g6_set_extraLineNb(int port, const VZValue*) {
    int32_t bin = 0, histogram = 0, context = 0;
    VZ_TRY(binning(port, &bin));
    VZ_TRY(field(port, g_t_chain_cfg_roi_histo_en, &histogram));
    VZ_TRY(field(port, g_t_chain_cfg_roi_context_out_en, &context));
    // With binning on and just the histogram enabled this is 2 * (2 + 1) = 6 lines; without
    // binning but with both outputs, 2. A result of 0 is written as 1. The ready delay and frame
    // period pick up the new count when the exposure is next applied.
    const int32_t lines = (1 << bin) * (2 * bin + (histogram != 0) + (context != 0));
    return write_int(port, g_t_extra_lines_aux, lines == 0 ? 1 : lines);
}

// ---- Trigger

StatusCode g6_set_triggerSource(int port, const VZValue* value) {
    const int32_t source = value->value.i;
    int32_t current = 0;
    VZ_TRY(read_value(port, get_triggerSource, &current));
    // Leaving free running clears the constant frame rate, and does so before the exposure is
    // reapplied, because g6_set_exptime reads that flag and the source to choose how the frame
    // time is set.
    if (source != 0 && current == 0)
        VZ_TRY(write_bool(port, g_t_trigger_cfr_aux, 0));
    VZ_TRY(write_trigger_enables(port, source));
    VZ_TRY(reapply_exposure(port));
    VZ_TRY(update_trigger_widgets(port));
    return kAffectedOther;
}

StatusCode g6_set_triggerEnBurstTrigger(int port, const VZValue* value) {
    // The period is brought up to the frame's minimum before the burst is enabled. The exposure
    // follows the enable, since a triggered burst changes how the frame time is treated.
    if (value->value.i)
        VZ_TRY(reapply_burst_period(port));
    VZ_TRY(write_bool(port, g_t_trigger_en_burst_trigger_aux, value->value.i));
    VZ_TRY(reapply_exposure(port));
    VZ_TRY(update_trigger_widgets(port));
    return kAffectedOther;
}

StatusCode g6_set_triggerBurstTriggerPeriodTime(int port, const VZValue* value) {
    float minimum = 0;
    VZ_TRY(frame_or_readout(port, &minimum));
    // A burst period shorter than one frame is raised to it: 20 ms against a 31 ms minimum becomes
    // 31 ms, which is also handed back to the caller.
    const float period = std::min(std::max(value->value.f, minimum), k5::maxFloat24BitReg);
    VZ_TRY(
        write_int(port, g_t_trigger_burst_trigger_period_cycles, k5::ms_to_cycles(port, period)));
    writable(value)->value.f = period;
    return kAffectedOther;
}
