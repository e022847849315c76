// Exposure and frame-rate modes: milliseconds and internal-clock cycles, the exposure-ready
// delay, the read-out and interface data-rate models, the exposure setter's adjustment passes,
// the frame time and rate, and the re-application every geometry or format setter ends with.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/text_buffer.h"
#include "quorv/handlers.h"
#include "quorv/quorv.h"
#include "quorv/tokens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace quorv;
using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;
// Returned when values read from the camera leave a period or rate that cannot be computed, such
// as a zero frame time.
constexpr StatusCode kBadCameraValue = camera::status::kInvalidRange;
// Exposure used by the last adjustment pass when the earlier passes did not make the frame fit.
constexpr float kMinExposureMs = 0.01f;
// Passes run with i from 0 to 6, so only the seventh falls back to the minimum exposure.
constexpr int kMaxPasses = 7;
constexpr uint32_t kFrameRateModeBit = 1u << 16;
constexpr uint32_t kInterleaveBit = 0x4;

// The result decides which quantity gives way. With 1 the frame time is kept and the exposure is
// shortened to fit; with 0 the exposure is kept and the frame period grows, up to its longest
// value.
StatusCode frame_rate_mode(int port, uint32_t* frc) {
    uint32_t v = 0;
    VZ_TRY(get32(port, kFlagsWide, &v));
    *frc = (v & kFrameRateModeBit) ? 1 : 0;
    return 0;
}

StatusCode exposure_mode(int port, uint32_t* mode) {
    VZ_TRY(get32(port, kExposureMode, mode));
    *mode &= 3;
    return 0;
}

// Any non-negative status counts as success and is reduced to 0, so a getter that reports an
// inactive feature still delivers its number. On failure the output is not touched.
StatusCode read_float_handler(int port, StatusCode (*getter)(int, VZValue*), float* out) {
    VZValue v{};
    const StatusCode s = getter(port, &v);
    if (s < 0)
        return s;
    *out = v.value.f;
    return 0;
}

// The value is both input and output: a setter may store the adjusted number through its const
// pointer, and it is copied back here whatever the status.
StatusCode set_float(int port, StatusCode (*setter)(int, const VZValue*), float* value) {
    VZValue v{};
    v.type = VZ_FLOAT;
    v.value.f = *value;
    const StatusCode s = setter(port, &v);
    *value = v.value.f;
    return s;
}

// Reads a time through its getter and sets it again through its setter (which re-applies it).
StatusCode again(int port, StatusCode (*getter)(int, VZValue*),
                 StatusCode (*setter)(int, const VZValue*)) {
    // The point is the setter's side effects: it recomputes limits and dependent registers from
    // the current geometry. The adjusted time ends up in t and is dropped.
    float t = 0;
    VZ_TRY(read_float_handler(port, getter, &t));
    return set_float(port, setter, &t);
}

// Relies on the exposure and delay registers as they stand, so both must be written before this is
// called.
StatusCode readout_time(int port, float* ms) {
    uint32_t e = 0;
    VZ_TRY(get32(port, kExposureCycles, &e));
    return calc_ro_time_base(port, e, false, ms);
}

StatusCode calc_additional_delay(int port, uint32_t* cycles) {
    return calc_data_rate_delay(port, cycles);
}

StatusCode frame_rate_max(int port, float* rate) {
    uint32_t frc = 0;
    VZ_TRY(frame_rate_mode(port, &frc));
    float t = 0;
    // In frame-rate mode the exposure can be shortened, so the limit is worked out for the
    // shortest exposure and with a freshly modelled delay. Otherwise the present exposure sets the
    // limit.
    if (frc) {
        const double clk = internal_clock(port);
        // Rounds 0.01 ms up to whole cycles. With a clock of 100000000 Hz, (1000000 - 1) / 1000
        // truncates to 999, and adding 1 gives 1000 cycles.
        const auto e_min = static_cast<uint32_t>(std::trunc((0.01 * clk - 1) / 1000.0) + 1);
        VZ_TRY(calc_ro_time_base(port, e_min, true, &t));
        uint32_t d = 0;
        VZ_TRY(calc_additional_delay(port, &d));
        t = std::max(t, cycles_to_ms(port, d));
    } else {
        VZ_TRY(readout_time(port, &t));
    }
    // The negated test also catches NaN. Callers divide by the returned rate and rely on it being
    // positive.
    if (!(t > 0))
        return kBadCameraValue;
    *rate = 1000.0f / t;
    return 0;
}

} // namespace

// An unknown code yields 0, which the data-rate calculation turns into an error instead of a
// zero-length transfer.
int quorv::bits_per_pixel(uint32_t code) {
    switch (code) {
    case 0:
        return 8;
    case 1:
    case 2:
    case 6:
        return 16;
    case 3:
    case 4:
        return 12;
    default:
        return 0;
    }
}

// ---- The timing model

StatusCode quorv::calc_exp_rdy_delay_base(int port, uint32_t e, uint32_t* cycles) {
    // The clock ratio k scales the row-based counts below to internal-clock cycles.
    uint32_t k = 0;
    VZ_TRY(clock_ratio(port, &k));
    uint32_t h = 0, ws = 0;
    VZ_TRY(window_h_sensor(port, &h));
    VZ_TRY(get32(port, kSensorW, &ws));
    bool regions = false;
    VZ_TRY(mroi_on(port, &regions));
    uint32_t b = 0;
    // With several regions the ROI height register replaces the window height, and the blanking
    // reduction is taken off the total.
    if (regions) {
        VZ_TRY(get32(port, kRoiH, &h));
        b = static_cast<uint32_t>(g.mroi_blanking_reduction);
    }
    const uint32_t a = 54 * k;
    // One row costs ws / 16 + 18 counts, and one row more than the height is charged. With h =
    // 1000, ws = 2048, b = 0 and k = 1 this is 1001 * 146 = 146146.
    const uint32_t bb = ((h + 1) * (ws / 16 + 18) - b) * k;
    const uint32_t c = 144 * k;
    uint32_t mode = 0, flags = 0;
    VZ_TRY(exposure_mode(port, &mode));
    VZ_TRY(get16(port, kFlags, &flags));
    // Interleaving lets the exposure overlap the read-out, so only the part not covered by the
    // exposure remains as delay. Continuing the numbers above, e = 100000 gives 146290 - 100000 +
    // 54 = 46344, and e = 200000 gives 54 + 50 = 104. The comparison also keeps the unsigned
    // subtraction from wrapping. Without interleaving the delay is 54 + 146146 + 90 = 146290,
    // whatever the exposure.
    const bool interleaved = mode == kModeTimed && (flags & kInterleaveBit);
    if (interleaved)
        *cycles = c + bb > e ? (c + bb - e) + a : a + 50;
    else
        *cycles = a + bb + 90;
    return 0;
}

// Gives the whole frame period, exposure plus delay, in milliseconds. With recompute the delay is
// modelled for e, which allows trying an exposure without writing it; without it the stored delay
// is used, including any stretch added for the interface data rate.
StatusCode quorv::calc_ro_time_base(int port, uint32_t e, bool recompute, float* ms) {
    uint32_t ws = 0, r = 0, k = 0, extra = 0, enabled = 0;
    VZ_TRY(get32(port, kSensorW, &ws));
    if (recompute)
        VZ_TRY(calc_exp_rdy_delay_base(port, e, &r));
    else
        VZ_TRY(get32(port, kExpReadyDelay, &r));
    uint32_t n = e + r;
    VZ_TRY(clock_ratio(port, &k));
    VZ_TRY(get32(port, kReadoutExtra, &extra));
    // When the low byte is 1, one more row time is added.
    if ((extra & 0xFF) == 1)
        n += (ws / 16 + 18) * k;
    n += 12;
    float t = cycles_to_ms(port, n);
    VZ_TRY(get32(port, kFrameRateEnable, &enabled));
    // With the frame-rate generator enabled, the period is lengthened by a further 0.00055 ms.
    if (enabled != 0)
        t += 0.00055f;
    *ms = t;
    return 0;
}

// Computes how many internal-clock cycles one frame needs on the interface. Callers treat it as
// the lower bound of the frame period.
StatusCode quorv::calc_data_rate_delay(int port, uint32_t* cycles) {
    uint32_t hi = 0, code = 0;
    VZ_TRY(window_h_interface_no_combine(port, &hi));
    int32_t wi = 0;
    VZ_TRY(read_value(port, get_windowWInterface, &wi));
    float rate = 0;
    VZ_TRY(get_float(port, kDataRate, &rate));
    VZ_TRY(get8(port, kDataResolution, &code));
    const int bits = bits_per_pixel(code);
    // Checked before the division below: a zero rate or an unknown pixel format has no meaningful
    // transfer time.
    if (!(rate > 0) || bits == 0)
        return kBadCameraValue;
    const double clk = internal_clock(port);
    // Rounded to nearest, plus one cycle. For 1000 rows of 1000 pixels at 8 bits, a rate of
    // 800000000 and a 100000000 Hz clock, this gives 1000001. The work is done in double and
    // capped afterwards, because converting a number too large for uint32_t would be undefined.
    const double d = std::trunc(hi * (clk * bits * wi) / rate + 0.5) + 1;
    *cycles = d >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(d);
    return 0;
}

// Geometry, format and data rate move the limits of exposure and frame time, so the stored setting
// is put through its setter again. In frame-rate mode that is the frame time, which re-applies the
// exposure itself if it no longer fits; otherwise the exposure, which also brings the frame period
// along.
StatusCode quorv::updateTiming(int port) {
    uint32_t frc = 0;
    VZ_TRY(frame_rate_mode(port, &frc));
    if (frc) {
        VZ_TRY(again(port, get_acquisitionFrameTime, set_acquisitionFrameTime));
        VZ_TRY(update_register(port));
        return kChanged;
    }
    VZ_TRY(exposure_again(port));
    return kChanged;
}

StatusCode quorv::exposure_again(int port) {
    VZ_TRY(again(port, get_exptime, set_exptime));
    return kChanged;
}

// ---- Exposure

StatusCode quorv_get_exptime(int port, VZValue* value) {
    return get_time_register(port, kExposureCycles, value);
}

StatusCode quorv_set_exptime(int port, const VZValue* value) {
    float t = value->value.f;
    VZ_TRY(lock_update_register(port));
    uint32_t frc = 0, f = 0, mode = 0;
    VZ_TRY(frame_rate_mode(port, &frc));
    VZ_TRY(get32(port, kFrameRateEnable, &f));
    VZ_TRY(exposure_mode(port, &mode));
    if (mode != kModeTimed) {
        // The trigger pulse sets the exposure; the frame period is not touched.
        const uint32_t e = ms_to_cycles(port, t);
        VZ_TRY(put32(port, kExposureCycles, e));
        uint32_t r = 0, d = 0;
        VZ_TRY(calc_exp_rdy_delay_base(port, e, &r));
        VZ_TRY(put32(port, kExpReadyDelay, r));
        VZ_TRY(calc_additional_delay(port, &d));
        // Stretches the delay so that exposure plus delay equals the interface time d exactly. The
        // condition implies e <= d, so the subtraction does not wrap.
        if (r + e <= d)
            r = d - e;
        VZ_TRY(put32(port, kExpReadyDelay, r));
        VZ_TRY(update_register(port));
        return kChanged;
    }
    // Exposure plus read-out must fit the configured frame time (frame-rate controlled) or the
    // longest frame period (exposure controlled): the exposure is shortened pass by pass.
    float a = 0, c = 0, readout = 0;
    // Each pass subtracts the previous pass's overshoot; both are 0 at first, so the requested
    // time is tried unchanged. For example, with a 10 ms frame, a 12 ms request and a constant 2
    // ms delay, the first pass needs 14 ms and sets c = 4; the second tries 8 ms, fits and ends
    // the loop.
    for (int i = 0;;) {
        t = t - a - c;
        if (i > 5)
            t = kMinExposureMs;
        const uint32_t e = ms_to_cycles(port, t);
        VZ_TRY(put32(port, kExposureCycles, e));
        uint32_t r = 0, d = 0;
        // The delay is computed anew in each pass because with interleaving it depends on the
        // exposure. It must be in its register before readout_time, which reads it back.
        VZ_TRY(calc_exp_rdy_delay_base(port, e, &r));
        VZ_TRY(put32(port, kExpReadyDelay, r));
        VZ_TRY(calc_additional_delay(port, &d));
        VZ_TRY(readout_time(port, &readout));
        uint32_t n = ms_to_cycles(port, readout);
        // If the interface needs longer than the sensor, the missing cycles go into the delay: n =
        // 90000 and d = 100000 add 10000 to r.
        if (n < d) {
            r += d - n;
            n = d;
        }
        VZ_TRY(put32(port, kExpReadyDelay, r));
        readout = cycles_to_ms(port, n);
        // With frame-rate generation off, a and c stay 0 and the loop ends after one pass.
        if (f) {
            float p = 0;
            VZ_TRY(read_float_handler(port, get_acquisitionFrameTime, &p));
            if (frc)
                c = readout > p ? readout - p : 0;
            else
                a = readout - g.max_float24;
        }
        ++i;
        // A negative a means there is room left; c is then 0, so the loop ends before a could be
        // subtracted.
        if (!((a > 0 || c > 0) && i < kMaxPasses))
            break;
    }
    // A configured frame time is kept as long as the frame fits. It is lengthened only if the
    // frame is still too long after the passes, even in frame-rate mode.
    if (f) {
        float p = 0;
        VZ_TRY(read_float_handler(port, get_acquisitionFrameTime, &p));
        if (readout > p) {
            if (readout > g.max_float24) {
                readout = g.max_float24;
                const uint32_t e = ms_to_cycles(port, readout);
                t = cycles_to_ms(port, e);
                VZ_TRY(put32(port, kExposureCycles, e));
            }
            VZ_TRY(put32(port, kFrameCycles, ms_to_cycles(port, readout)));
        }
    } else {
        // Without a configured frame rate the period simply follows the exposure and read-out, up
        // to the longest period.
        readout = std::min(readout, g.max_float24);
        VZ_TRY(put32(port, kFrameCycles, ms_to_cycles(port, readout)));
    }
    // Hands the possibly shortened exposure back to the caller.
    writable(value)->value.f = t;
    VZ_TRY(update_register(port));
    return kChanged;
}

StatusCode quorv_get_exposureMode(int port, VZValue* value) {
    uint32_t mode = 0;
    VZ_TRY(exposure_mode(port, &mode));
    value->value.i = static_cast<int32_t>(mode);
    return 0;
}

StatusCode quorv_set_exposureMode(int port, const VZValue* value) {
    const auto mode = static_cast<uint32_t>(value->value.i) & 3;
    // Done before the mode is changed. The called setter also clears the frame-rate mode bit, so
    // the updateTiming below takes the exposure branch.
    if (mode == kModeTriggerControlled)
        VZ_TRY(call_setter(port, set_enAcquisitionFrameRate, VZ_BOOL, 0));
    VZ_TRY(update_bits32(port, kExposureMode, 3, mode));
    const uint32_t follows = mode == kModeTriggerControlled ? 1 : 0;
    // These are the first words of the exposureStart and exposureEnd trigger selector blocks. Bit
    // 0 is set in both for trigger-controlled exposure and cleared for other modes.
    for (uint32_t selector : {0x8B4u, 0x8D0u})
        VZ_TRY(update_bits32(port, selector, 1, follows));
    VZ_TRY(update_frame_widgets(port));
    // Must follow the mode write, since the exposure setter chooses its path from the mode
    // register.
    VZ_TRY(updateTiming(port));
    return kChanged;
}

// ---- Frame-rate control and mode

StatusCode quorv_get_enAcquisitionFrameRate(int port, VZValue* value) {
    uint32_t v = 0;
    VZ_TRY(get32(port, kFrameRateEnable, &v));
    value->value.i = static_cast<int32_t>(v);
    return 0;
}

StatusCode quorv_set_enAcquisitionFrameRate(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    // Frame-rate mode makes no sense without the generator, so switching off clears both.
    // updateTiming then re-applies the exposure, not the frame time.
    if (value->value.i == 0)
        VZ_TRY(update_bits32(port, kFlagsWide, kFrameRateModeBit, 0));
    VZ_TRY(put32(port, kFrameRateEnable, static_cast<uint32_t>(value->value.i)));
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(updateTiming(port));
    return kChanged;
}

StatusCode quorv_get_acquisitionFrameRateMode(int port, VZValue* value) {
    uint32_t frc = 0;
    VZ_TRY(frame_rate_mode(port, &frc));
    value->value.i = static_cast<int32_t>(frc);
    return 0;
}

StatusCode quorv_set_acquisitionFrameRateMode(int port, const VZValue* value) {
    VZ_TRY(
        update_bits32(port, kFlagsWide, kFrameRateModeBit, value->value.i ? kFrameRateModeBit : 0));
    VZ_TRY(updateTiming(port));
    // When the mode is switched off, updateTiming re-applies only the exposure; this brings the
    // frame time back within the limits that now apply.
    VZ_TRY(again(port, get_acquisitionFrameTime, set_acquisitionFrameTime));
    return kChanged;
}

// ---- Frame time and rate

StatusCode quorv_get_acquisitionFrameTime(int port, VZValue* value) {
    return get_time_register(port, kFrameCycles, value);
}

StatusCode quorv_set_acquisitionFrameTime(int port, const VZValue* value) {
    float t = value->value.f;
    VZ_TRY(lock_update_register(port));
    float rate_min = 0, rate_max = 0;
    VZ_TRY(read_float_handler(port, get_acquisitionFrameRateMin, &rate_min));
    VZ_TRY(frame_rate_max(port, &rate_max));
    // A minimum rate of 0 means no upper limit on the period. The lower limit is applied second,
    // so it wins if the two conflict.
    if (rate_min > 0)
        t = std::min(t, 1000.0f / rate_min);
    t = std::max(t, 1000.0f / rate_max);
    // Written before the exposure is touched, because the exposure setter reads the frame time
    // back to fit into it.
    VZ_TRY(put32(port, kFrameCycles, ms_to_cycles(port, t)));
    uint32_t e = 0, frc = 0;
    VZ_TRY(get32(port, kExposureCycles, &e));
    float readout = 0;
    // The delay is modelled afresh, as the stored one may carry a stretch from an earlier setting.
    VZ_TRY(calc_ro_time_base(port, e, true, &readout));
    VZ_TRY(frame_rate_mode(port, &frc));
    // The exposure setter writes the frame register directly and does not call this function, so
    // there is no endless recursion.
    if (frc && t < readout)
        VZ_TRY(exposure_again(port));
    writable(value)->value.f = t;
    VZ_TRY(update_register(port));
    return kChanged;
}

StatusCode quorv_get_acquisitionFrameRate(int port, VZValue* value) {
    float t = 0;
    VZ_TRY(read_float_handler(port, get_acquisitionFrameTime, &t));
    if (!(t > 0))
        return kBadCameraValue;
    value->value.f = 1000.0f / t;
    return 0;
}

StatusCode quorv_set_acquisitionFrameRate(int port, const VZValue* value) {
    if (!(value->value.f > 0))
        return camera::status::kInvalidRange;
    float t = 1000.0f / value->value.f;
    VZ_TRY(set_float(port, set_acquisitionFrameTime, &t));
    // Read back because the register holds whole cycles and the limits may have moved the period.
    // A request of 30 gives 33.33 ms; if the shortest period is 40 ms, the caller gets 25 back.
    VZ_TRY(read_float_handler(port, get_acquisitionFrameTime, &t));
    if (!(t > 0))
        return kBadCameraValue;
    writable(value)->value.f = 1000.0f / t;
    return kChanged;
}

StatusCode quorv_get_acquisitionFrameTimeMin(int port, VZValue* value) {
    float rate = 0;
    VZ_TRY(frame_rate_max(port, &rate));
    value->value.f = 1000.0f / rate;
    return 0;
}

StatusCode quorv_get_acquisitionFrameRateMin(int, VZValue* value) {
    // Without a longest period the result is 0, which the frame time setter takes as no limit.
    value->value.f = g.max_float24 > 0 ? 1000.0f / g.max_float24 : 0.0f;
    return 0;
}

StatusCode quorv_get_acquisitionFrameRateMax(int port, VZValue* value) {
    VZ_TRY(frame_rate_max(port, &value->value.f));
    // The value is filled in although the status is not plain success; the setter in this file
    // uses frame_rate_max directly.
    return camera::status::kInactive;
}

StatusCode quorv_get_framerate(int port, VZValue* value) {
    float t = 0;
    VZ_TRY(read_float_handler(port, get_acquisitionFrameTime, &t));
    if (!(t > 0))
        return kBadCameraValue;
    std::snprintf(g_str, sizeof g_str, "%.2f", 1000.0f / t);
    // The caller receives a pointer into g_str, so the text lasts only until that buffer is
    // written again.
    value->value.p = g_str;
    return camera::status::kInactive;
}

// ---- Interface data rate and interleave

StatusCode quorv_get_maxDataRateInterface(int port, VZValue* value) {
    float rate = 0;
    VZ_TRY(get_float(port, kDataRate, &rate));
    value->value.f = static_cast<float>(rate / 1e6);
    return 0;
}

StatusCode quorv_set_maxDataRateInterface(int port, const VZValue* value) {
    // The handler works in millions and the register in single units: 850 is stored as 850000000.
    VZ_TRY(put_float(port, kDataRate, static_cast<float>(value->value.f * 1e6)));
    VZ_TRY(updateTiming(port));
    return kChanged;
}

StatusCode quorv_get_triggerInterleave(int port, VZValue* value) {
    uint32_t flags = 0;
    VZ_TRY(get16(port, kFlags, &flags));
    value->value.i = (flags & kInterleaveBit) ? 1 : 0;
    return 0;
}

StatusCode quorv_set_triggerInterleave(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    // The flag word is read back before it is written: a failed read must not write a guess.
    VZ_TRY(update_bits16(port, kFlags, kInterleaveBit, value->value.i ? kInterleaveBit : 0));
    // Interleaving switches the delay formula, so the exposure setter has to recompute the delay
    // and the frame period with the new flag.
    VZ_TRY(exposure_again(port));
    return kChanged;
}
