// Exposure and frame timing: the exposure-ready delay from the sensor's row timing, stretched so a
// frame leaves through the interface at MaxDataRateInterface, the interface spacing register and
// the frame register holding half the frame period.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "g6h3/tokens.h"
#include "k5/k5.h"
#include "models/access.h"
#include "registers.h"

#include <algorithm>
#include <bit>
#include <cmath>

using namespace models;
using namespace g6h3;
using camera::status::kAffectedOther;

namespace {

constexpr uint32_t kSofDelay = 0x104, kHblank = 0x106, kSensorFlags = 0x108, kRdoutDly = 0x16E;
constexpr uint32_t kMuxMode = 0x1B0, kReg71 = 0x1E2, kT0 = 0x1F4;
// Indexed by the number of slopes less one, so the table needs an entry for each count from 1 to
// 3.
constexpr uint32_t kSlopeEnd[3] = {0x50, 0x54, 0x58};
constexpr uint32_t kP = 0x5C, kQ = 0x60;
constexpr uint32_t kDataRate = 0x870, kPixelFormat = 0x884, kSpacing = 0x3F4, kBurstMax = 0x3EE;

float clk(int port) {
    return k5::exposure_clock(port);
}

// The clock is in cycles per second and the result in milliseconds: 50,000 cycles at 50,000,000
// give 1 ms.
float ms_of(int32_t cycles, float clock) {
    return static_cast<float>(cycles) / clock * 1000.0f;
}

// The sensor's row timing and the frame overhead it implies.
struct RowTiming {
    // r is the cycles of one row; s, a and b are added once per frame, and hs and ws are the rows
    // and columns the sensor reads.
    int32_t slopes = 1, hs = 0, ws = 0;
    int32_t r = 0, s = 0, a = 0, b = 0, sof = 0;
};

StatusCode row_timing(int port, RowTiming* t) {
    VZ_TRY(read_int(port, g_t_multislope_nr_slopes_aux, &t->slopes));
    VZ_TRY(read_value(port, get_windowHSensor, &t->hs));
    VZ_TRY(read_value(port, get_windowWSensor, &t->ws));
    t->hs &= 0xFFFF;
    t->ws &= 0xFFFF;
    int32_t mux = 0, flags = 0, hb = 0, t0 = 0, p = 0, q = 0;
    VZ_TRY(read_bytes(port, kMuxMode, 1, &mux));
    VZ_TRY(read_bytes(port, kSensorFlags, 2, &flags));
    VZ_TRY(read_bytes(port, kHblank, 2, &hb));
    VZ_TRY(read_bytes(port, kT0, 2, &t0));
    // Counts outside 1 to 3 are pulled into range before indexing: 0 uses the first register, 2
    // the second.
    const int32_t slot = std::clamp(t->slopes, 1, 3) - 1;
    VZ_TRY(read_bytes(port, kSlopeEnd[slot], 2, &t->s));
    VZ_TRY(read_bytes(port, kP, 2, &p));
    VZ_TRY(read_bytes(port, kQ, 2, &q));
    VZ_TRY(read_bytes(port, kSofDelay, 2, &t->sof));
    // Each mux step halves the outputs: 16, 8, 4 or 2.
    const int32_t outputs = 16 >> (mux & 3);
    const int32_t x64 = flags & 0x100 ? 64 : 0;
    // Differences are kept to 16 bits, so a negative one wraps instead of turning the sum
    // negative.
    int32_t d1 = (p - q) & 0xFFFF;
    if (t->slopes == 2 || t->slopes == 3)
        d1 = (d1 + 200) & 0xFFFF;
    const int32_t d2 = (q - t->s) & 0xFFFF;
    t->a = (t0 + t->sof + 17) & 0xFFFF;
    // A row lasts as long as its columns take over the outputs plus blanking, but at least t0 + 3.
    // With 2048 columns, 16 outputs, blanking 20 and t0 = 100, it is max(148, 103) = 148.
    t->r = std::max((t->ws + x64) / outputs + hb, t0 + 3);
    t->b = (d1 + d2) & 0xFFFF;
    return 0;
}

// Despite its name the result is in clock cycles, not lines: all rows plus the overhead once.
int32_t frame_lines(const RowTiming& t) {
    return t.hs * t.r + t.s + t.a + t.b;
}

int32_t bits_per_pixel(int32_t format) {
    switch (static_cast<uint32_t>(format)) {
    case 0x01080001u:
        return 8;
    case 0x010C0004u:
    case 0x010C0006u:
        return 12;
    // Any format not listed above counts as 16 bits.
    default:
        return 16;
    }
}

// The interface rate in bits per second; 0 when the stored number is no usable rate.
StatusCode interface_rate(int port, float* rate) {
    int32_t raw = 0;
    VZ_TRY(read_bytes(port, kDataRate, 4, &raw));
    // The four bytes are the bit pattern of a float, not a number to convert. The 0 given for
    // unusable patterns makes set_exptime skip its interface step.
    const float r = std::bit_cast<float>(raw);
    *rate = std::isfinite(r) && r > 0 ? r : 0;
    return 0;
}

// Rounds a double to int32, refusing what int32 cannot hold.
StatusCode rounded(double v, int32_t* out) {
    v = std::trunc(v + 0.5);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well. Casting such values to int32 would be undefined.
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        return camera::status::kInvalidRange;
    *out = static_cast<int32_t>(v);
    return 0;
}

StatusCode write_frame_cycles(int port, float ms) {
    // The register holds half the period, and get_frametime doubles it again; an odd cycle is
    // lost, so 1001 is stored as 500 and read as 1000.
    return write_int(port, g_t_frame_cycles, cycles_of(ms, clk(port)) >> 1);
}

} // namespace

StatusCode g6h3_get_minExpTime(int, VZValue* value) {
    value->value.f = 0.01f;
    return 0;
}

StatusCode g6h3_get_maxTime24BitReg(int, VZValue* value) {
    value->value.f = g_limits.max_float24;
    return 0;
}

StatusCode g6h3_get_maxTime25BitReg(int, VZValue* value) {
    value->value.f = g_limits.max_float25;
    return 0;
}

StatusCode g6h3_get_frameratecfrMin(int, VZValue* value) {
    // The longest period in milliseconds gives the lowest rate in frames per second: 2000 ms would
    // be 0.5.
    value->value.f = 1000.0f / g_limits.max_float25;
    return 0;
}

StatusCode g6h3_get_exptime(int port, VZValue* value) {
    int32_t e = 0;
    VZ_TRY(read_int(port, g_t_exp_cycles, &e));
    value->value.f = ms_of(e, clk(port));
    return 0;
}

StatusCode g6h3_calc_ro_time(int port, float* ms) {
    RowTiming t;
    VZ_TRY(row_timing(port, &t));
    int32_t e = 0, d = 0;
    VZ_TRY(read_int(port, g_t_exp_cycles, &e));
    VZ_TRY(read_int(port, g_t_exp_ready_delay_cycles, &d));
    // The longer of two paths decides: exposure plus its delay and one row, or reading all rows.
    // Exposure and delay come from their registers, so callers must store both first.
    const int32_t ro = std::max(e + d + t.r + 10, (t.hs + 1) * t.r + t.s + t.a + t.b + 1);
    *ms = ms_of(ro, clk(port));
    return 0;
}

StatusCode g6h3_set_exptime(int port, const VZValue* value) {
    VZValue* caller = writable(value);
    const float clock = clk(port);
    VZ_TRY(lock_update_register(port));
    int32_t slopes = 0, t1 = 0, t2 = 0, cfr = 0;
    VZ_TRY(read_int(port, g_t_multislope_nr_slopes_aux, &slopes));
    // The slope times are read before the exposure changes, and are worked out again from these
    // values near the end.
    if (slopes == 2 || slopes == 3)
        VZ_TRY(read_value(port, get_ms_time1, &t1));
    if (slopes == 3)
        VZ_TRY(read_value(port, get_ms_time2, &t2));
    VZ_TRY(read_int(port, g_t_trigger_cfr_aux, &cfr));
    const int32_t e = cycles_of(value->value.f, clock);
    // Stored before any timing is derived, because calc_ro_time reads the exposure back from the
    // register.
    VZ_TRY(write_int(port, g_t_exp_cycles, e));

    RowTiming t;
    VZ_TRY(row_timing(port, &t));
    int32_t rd = 0, r71 = 0;
    VZ_TRY(read_bytes(port, kRdoutDly, 2, &rd));
    VZ_TRY(read_bytes(port, kReg71, 2, &r71));
    const int32_t lines = frame_lines(t);
    const int32_t c = (rd + t.sof + r71 + 90) & 0xFFFF;
    // The delay covers the readout that outlasts the exposure, but at least c. With lines =
    // 148,000 and c = 500, an exposure of 100,000 gives 48,010 and one of 200,000 gives 510.
    int32_t d = std::max(lines - e, c) + 10;
    VZ_TRY(write_int(port, g_t_exp_ready_delay_cycles, d));
    float ro = 0;
    VZ_TRY(calc_ro_time(port, &ro));

    // What the interface needs to send one frame, against what the sensor takes.
    float rate = 0;
    int32_t wif = 0, hif = 0, format = 0, burst = 0;
    VZ_TRY(interface_rate(port, &rate));
    VZ_TRY(interface_frame(port, &wif, &hif));
    VZ_TRY(read_bytes(port, kPixelFormat, 4, &format));
    VZ_TRY(read_value(port, get_imageburstEnable, &burst));
    const auto bits = static_cast<float>(bits_per_pixel(format));
    if (rate > 0) {
        int32_t v = 0;
        // Clock cycles the interface needs for one frame. 2000 × 1000 pixels of 8 bits at 1.6
        // Gbit/s take 10 ms, which is 500,000 cycles at 50 MHz.
        VZ_TRY(rounded(static_cast<double>(static_cast<float>(hif) * (clock * bits * wif) / rate),
                       &v));
        const int32_t w = cycles_of(ro, clock);
        // The delay grows only by what the sensor lacks: 400,000 cycles against 500,000 add
        // 100,000. Image burst gets no stretch.
        const int32_t extra = burst ? 0 : std::max(v - w, 0);
        if (extra > 0) {
            d += extra;
            VZ_TRY(write_int(port, g_t_exp_ready_delay_cycles, d));
            VZ_TRY(calc_ro_time(port, &ro));
        }
        const float pixclk = k5::pixel_clock(port);
        int32_t p = 0;
        VZ_TRY(rounded(static_cast<double>(static_cast<float>(hif) * (pixclk * bits * wif) / rate -
                                           static_cast<float>(hif * (wif / 2 + 8))),
                       &p));
        // The spacing has a floor: results up to 40 are written as 40, while 41 becomes 73.
        VZ_TRY(write_bytes(port, kSpacing, 4, p <= 40 ? 40 : p + 32));
    }

    bool shortened = false;
    float exposure = value->value.f;
    if (cfr) {
        float ft = 0;
        VZ_TRY(read_value(port, get_frametime, &ft));
        // With a constant frame rate the set period stands as long as the readout fits in it, and
        // is lengthened only when it does not.
        if (ro > ft) {
            if (ro > g_limits.max_float25) {
                ro = g_limits.max_float25;
                // At the longest period the register can hold, the exposure gives way: it becomes
                // what is left after the frame's readout cycles.
                exposure = ms_of(cycles_of(ro, clock) - lines, clock);
                shortened = true;
            }
            VZ_TRY(write_frame_cycles(port, ro));
        }
    } else {
        // Without a constant rate the period simply follows the readout time, up to the same
        // limit.
        VZ_TRY(write_frame_cycles(port, std::min(ro, g_limits.max_float25)));
    }
    if (shortened) {
        // The caller gets the shortened exposure, and the register is rewritten to match before
        // the readout time is taken again.
        caller->value.f = exposure;
        VZ_TRY(write_int(port, g_t_exp_cycles, cycles_of(exposure, clock)));
        VZ_TRY(calc_ro_time(port, &ro));
    }
    if (slopes == 2 || slopes == 3) {
        // The slope times follow the final exposure, so they come after any shortening.
        VZ_TRY(calc_ms_time1(port, &t1));
        if (slopes == 3)
            VZ_TRY(calc_ms_time2(port, &t2));
        VZ_TRY(calc_ro_time(port, &ro));
    }
    int32_t burst_trigger = 0;
    VZ_TRY(read_value(port, get_triggerEnBurstTrigger, &burst_trigger));
    if (burst_trigger) {
        VZValue period{};
        // The period is read and passed through its own setter once more, now that exposure and
        // delay have changed.
        VZ_TRY(get_triggerBurstTriggerPeriodTime(port, &period));
        VZ_TRY(set_triggerBurstTriggerPeriodTime(port, &period));
    }
    int32_t images = 0;
    VZ_TRY(read_value(port, get_imageburstNrOfImagesMax, &images));
    VZ_TRY(write_bytes(port, kBurstMax, 3, images));
    // Ends the sequence begun with lock_update_register, after the last timing register is
    // written.
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

StatusCode g6h3_get_frametime(int port, VZValue* value) {
    int32_t f = 0;
    VZ_TRY(read_int(port, g_t_frame_cycles, &f));
    value->value.f = ms_of(2 * f, clk(port));
    return 0;
}

StatusCode g6h3_set_frametime(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    float ro = 0;
    VZ_TRY(calc_ro_time(port, &ro));
    // A period shorter than the readout is raised to it, and the caller sees the raised value.
    if (value->value.f < ro)
        writable(value)->value.f = ro;
    VZ_TRY(write_frame_cycles(port, value->value.f));
    VZ_TRY(update_register(port));
    return kAffectedOther;
}
