// Frame combine: consecutive line-scan frames joined into one image of at most 65535 rows, its
// time-out in tens, the output pulse of newer microcontrollers, and the missed-combine counter.
// The registers come from `y5::model`.
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "y5/handlers.h"
#include "y5/tokens.h"
#include "y5/y5.h"

#include <algorithm>

using namespace models;
using namespace y5;
using camera::status::kAffectedOther;

namespace {

// The handlers move values between properties and registers of one to three bytes through read_le
// and write_le, at addresses taken from the model. Enable and frame count depend on each other:
// switching on sends the stored count through its setter again, and that setter limits it by the
// window height. The pulse handlers first ask pulse_available() and touch no register on a
// microcontroller that is too old.
constexpr int32_t kMostRows = 65535;
constexpr StatusCode kNotInThisRevision = -992;

// The lowest byte comes first: 0x10, 0x27 gives 0x2710 = 10000. At most 4 bytes fit the buffer,
// and shorter registers come out as non-negative numbers.
StatusCode read_le(int port, uint32_t address, int n, int32_t* out) {
    uint8_t b[4] = {};
    VZ_TRY(vzRead(port, address, b, n));
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[i];
    *out = static_cast<int32_t>(v);
    return 0;
}

// Only the lowest n bytes are sent, so a value must fit them: 70000 in two bytes would arrive as
// 4464.
StatusCode write_le(int port, uint32_t address, int n, int32_t value) {
    uint8_t b[4] = {};
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    return vzWrite(port, address, b, n);
}

// The output pulse exists from a microcontroller revision on (2 on the line-scan models).
StatusCode pulse_available(int port) {
    if (model.frame_combine.pulse_revision <= 0) // 0: on every revision
        return 0;
    int32_t major = 0;
    VZ_TRY(read_int(port, g_t_uc_revision_major, &major));
    // With a required revision of 2, major 1 gives -992 and major 2 gives 0.
    return major < model.frame_combine.pulse_revision ? kNotInThisRevision : 0;
}

} // namespace

StatusCode y5_get_frameCombineEnable(int port, VZValue* value) {
    return read_le(port, model.frame_combine.enable, 1, &value->value.i);
}

StatusCode y5_set_frameCombineEnable(int port, const VZValue* value) {
    // The switch has to be written before the count is sent again, because the count's setter
    // applies its limit only when it reads the switch as on.
    VZ_TRY(write_le(port, model.frame_combine.enable, 1, value->value.i));
    if (value->value.i) {
        int32_t frames = 0;
        VZ_TRY(read_value(port, get_frameCombineNrOfFrames, &frames));
        VZ_TRY(call_setter(port, set_frameCombineNrOfFrames, VZ_INT, frames));
    }
    return kAffectedOther;
}

StatusCode y5_get_frameCombineNrOfFrames(int port, VZValue* value) {
    return read_le(port, model.frame_combine.frames, 2, &value->value.i);
}

StatusCode y5_set_frameCombineNrOfFrames(int port, const VZValue* value) {
    int32_t frames = value->value.i, combine = 0;
    VZ_TRY(read_value(port, get_frameCombineEnable, &combine));
    // While combining is off the count is stored as asked, and the limit follows when it is
    // switched on.
    if (combine) {
        int32_t rows = 0;
        // A window of 4 rows allows 65535 / 4 = 16383 frames, which make 65532 rows; one more
        // frame would exceed the limit.
        VZ_TRY(read_int(port, g_t_roi_h, &rows));
        // A window without rows sets no limit.
        if (rows > 0)
            frames = std::min(frames, kMostRows / rows);
    }
    VZ_TRY(write_le(port, model.frame_combine.frames, 2, frames));
    // Hands the count really written back to the caller.
    writable(value)->value.i = frames;
    return kAffectedOther;
}

StatusCode y5_get_frameCombineTimeout(int port, VZValue* value) {
    VZ_TRY(read_le(port, model.frame_combine.timeout, 3, &value->value.i));
    // Three bytes hold at most 16777215, so ten times that still fits the 32-bit value.
    value->value.i *= 10;
    return 0;
}

StatusCode y5_set_frameCombineTimeout(int port, const VZValue* value) {
    // The division drops the last digit: 125 is stored as 12 and reads back as 120.
    VZ_TRY(write_le(port, model.frame_combine.timeout, 3, value->value.i / 10));
    return kAffectedOther;
}

StatusCode y5_get_frameCombinePulseInvert(int port, VZValue* value) {
    VZ_TRY(pulse_available(port));
    VZ_TRY(read_le(port, model.frame_combine.pulse_invert, 1, &value->value.i));
    // Only the lowest bit counts; the others in the byte are dropped, as the setter does when
    // writing.
    value->value.i &= 1;
    return 0;
}

StatusCode y5_set_frameCombinePulseInvert(int port, const VZValue* value) {
    VZ_TRY(pulse_available(port));
    return write_le(port, model.frame_combine.pulse_invert, 1, value->value.i & 1);
}

StatusCode y5_get_frameCombinePulseWidth(int port, VZValue* value) {
    VZ_TRY(pulse_available(port));
    int32_t cycles = 0;
    VZ_TRY(read_le(port, model.frame_combine.pulse_width, 3, &cycles));
    // The register holds clock cycles, so the time read depends on the clock in force on this
    // port.
    value->value.f = k5::cycles_to_ms(port, cycles);
    return 0;
}

StatusCode y5_set_frameCombinePulseWidth(int port, const VZValue* value) {
    VZ_TRY(pulse_available(port));
    // Whole cycles; the product of clock and time in single precision.
    return write_le(port, model.frame_combine.pulse_width, 3,
                    k5::ms_to_cycles(port, value->value.f));
}

// Writes nothing; the status alone tells the caller that other values may have changed, and the
// counter is never cached.
StatusCode y5_set_counterMissedFrameCombineUpdate(int, const VZValue*) {
    return kAffectedOther;
}

StatusCode y5_set_counterMissedFrameCombineReset(int port, const VZValue*) {
    VZ_TRY(write_le(port, model.frame_combine.missed, 1, 0));
    return kAffectedOther;
}
