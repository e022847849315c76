// The Norrel-C8X handlers: exposure as step times count, the offset window, the two-knee Curvix
// response with its skim level, the reset commands and the USB interface texts.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "egen/c8x_handlers.h"
#include "egen/tokens.h"
#include "k5/k5.h"
#include "models/access.h"
#include "platform/serlink.h"

#include <algorithm>

using namespace models;
using camera::status::kAffectedOther;
using camera::status::kInvalidRange;

namespace {

constexpr uint32_t kCommandRegister = 0x800;
constexpr uint8_t kReset = 255;
constexpr uint8_t kFactoryReset = 253;
// Curvix: the mode byte, the two values (bits 0-3 and 4-7) and the two knee times.
constexpr uint32_t kCurvixMode = 0x810;
// One word holds both knee values: 0x5A means value 1 is 10 (low four bits) and value 2 is 5 (bits
// 4-7).
constexpr uint32_t kCurvixValues = 0x0C;
constexpr uint32_t kCurvixTime1 = 0x02;
constexpr uint32_t kCurvixTime2 = 0x04;
constexpr uint32_t kWindowX0 = 0x12;
constexpr uint32_t kWindowY0 = 0x14;
// The window registers carry offsets: X0 = X + 5, Y0 = Y + 4, X1 = X0 + W - 3, Y1 = Y0 + H - 1.
constexpr int32_t kOffsetX = 5, kOffsetY = 4, kLastX1 = 752, kEndY1 = 404;
// Below this exposure the sensor runs without Curvix on the fine step.
constexpr float kFineExposureMs = 0.5f;
// Exposure is step times count: the fine or the coarse step in clock cycles, repeated at most 1024
// times.
constexpr int32_t kFineStep = 10, kCoarseStep = 1000, kMaxSteps = 1024;
constexpr int32_t kUsbTypecode = 125;
constexpr int32_t kFastUsbStatus = 1;

StatusCode curvix_value(int port, int shift, int32_t* out) {
    int32_t word = 0;
    VZ_TRY(read_word(port, kCurvixValues, &word));
    *out = (word >> shift) & 0x0F;
    return 0;
}

// Read, change and write back, so the other knee's four bits and the rest of the word survive. The
// value is masked so that it cannot spill over: 12 at shift 4 turns 0x5A into 0xCA.
StatusCode set_curvix_field(int port, int shift, int32_t v) {
    int32_t word = 0;
    VZ_TRY(read_word(port, kCurvixValues, &word));
    word = (word & ~(0x0F << shift)) | ((v & 0x0F) << shift);
    return write_word(port, kCurvixValues, word);
}

// Modes 0 to 3 make the four knee properties inactive; from mode 4 on they apply.
void show_knees(int32_t mode) {
    set_all({g_t_curvix_time1, g_t_curvix_time2, g_t_curvix_value1, g_t_curvix_value2}, mode < 4);
}

float master_clock(int port) {
    return camera::device_record(port)->clocks[0];
}

// Sends a one-byte command, then drops the cached registers, since their values may be out of date
// after the restart. The progress callback is optional. The port record keeps the clock and sensor
// size that board init stored.
StatusCode restart(int port, uint8_t code) {
    DeviceRecord* device = camera::device_record(port);
    VZ_TRY(vzWrite(port, kCommandRegister, &code, 1));
    if (device->feedback)
        device->feedback(0);
    // The camera may still be restarting: the answer does not matter.
    protocol_ping(port);
    VZ_TRY(resetCachedValues(port));
    if (device->feedback)
        device->feedback(99);
    return camera::status::kAllReset;
}

// Inverts X1 = X0 + W - 3: registers 5 and 102 give 100 columns.
StatusCode width(int port, int32_t* w) {
    int32_t x0 = 0, x1 = 0;
    VZ_TRY(read_int(port, g_t_roi_x0, &x0));
    VZ_TRY(read_int(port, g_t_roi_x1, &x1));
    *w = x1 - x0 + 3;
    return 0;
}

StatusCode height(int port, int32_t* h) {
    int32_t y0 = 0, y1 = 0;
    VZ_TRY(read_int(port, g_t_roi_y0, &y0));
    VZ_TRY(read_int(port, g_t_roi_y1, &y1));
    *h = y1 - y0 + 1;
    return 0;
}

// A failed read of the type code counts as "not USB", so callers get an answer and no error. In
// that case `fast` is left untouched, which is why each caller sets it to false first.
bool on_usb(int port, bool* fast) {
    int32_t typecode = 0;
    if (read_int(port, g_t_header_typecode, &typecode) < 0 || typecode != kUsbTypecode)
        return false;
    int status = 0;
    *fast = GetPortStat(port, &status) == 0 && status == kFastUsbStatus;
    return true;
}

} // namespace

// The cache is dropped first so that the header values come from the camera. The exposure handlers
// depend on clocks[0] being filled here.
StatusCode egen_c8x_board_init(int port) {
    DeviceRecord* device = camera::device_record(port);
    VZ_TRY(resetCachedValues(port));
    int32_t value = 0;
    VZ_TRY(read_int(port, g_t_h_pixclk, &value));
    device->pixel_clock = value;
    // The detour through the unsigned type keeps a clock value with the top bit set from turning
    // negative.
    device->clocks[0] = static_cast<float>(static_cast<uint32_t>(value));
    VZ_TRY(read_int(port, g_t_h_resolutionX, &value));
    device->sensor_width = value;
    VZ_TRY(read_int(port, g_t_h_resolutionY, &value));
    device->sensor_height = value;
    return 0;
}

StatusCode egen_c8x_set_reset(int port, const VZValue*) {
    return restart(port, kReset);
}

StatusCode egen_c8x_set_factory_reset(int port, const VZValue*) {
    return restart(port, kFactoryReset);
}

// ---- Exposure: register 0x00 the step in master-clock cycles, 0x06 the number of steps (both
// 1..1024, 1024 held as 0).

StatusCode egen_c8x_get_exptime(int port, VZValue* value) {
    int32_t step = 0, count = 0;
    VZ_TRY(read_int(port, g_t_exp_cycles, &step));
    VZ_TRY(read_int(port, g_t_prescaler, &count));
    const float clock = master_clock(port);
    // Without a clock the division has no meaning, so the read is refused.
    if (clock <= 0.0f)
        return kInvalidRange;
    // A register value of 0 stands for 1024. At 20 MHz, step 1000 and count 200 give 200000
    // cycles, or 10 ms.
    value->value.f = static_cast<float>(step ? step : kMaxSteps) *
                     static_cast<float>(count ? count : kMaxSteps) / clock * 1000.0f;
    return 0;
}

// Below 0.5 ms the step is 10 cycles, otherwise 1000, and the count is rounded down. At 20 MHz,
// 0.1 ms is 2000 cycles and so 200 fine steps; 10 ms is 200 coarse steps, and 1024 coarse steps
// give the longest time, 51.2 ms.
StatusCode egen_c8x_set_exptime(int port, const VZValue* value) {
    const float ms = value->value.f;
    const bool fine = ms < kFineExposureMs;
    const int32_t step = fine ? kFineStep : kCoarseStep;
    const auto count =
        static_cast<int32_t>(master_clock(port) * (ms / 1000.0f) / static_cast<float>(step));
    // Refused before anything is written: the exposure stays as it was.
    if (count <= 0 || count > kMaxSteps)
        return kInvalidRange;
    StatusCode result = 0;
    // Curvix goes off before the fine step is written, because the sensor runs without it there.
    // The mode getter applies the same limit, so both must change together.
    if (fine)
        VZ_TRY(call_setter(port, set_curvix_mode, VZ_MODE, 0));
    set_inactive(g_t_curvix_mode, fine);
    int32_t current = 0;
    VZ_TRY(read_int(port, g_t_exp_cycles, &current));
    if (current != step) {
        VZ_TRY(write_int(port, g_t_exp_cycles, step));
        result = kAffectedOther;
    }
    // The full count of 1024 is written as 0, the form the getter expects.
    VZ_TRY(write_int(port, g_t_prescaler, count == kMaxSteps ? 0 : count));
    return result;
}

// ---- Window

StatusCode egen_c8x_get_windowX(int port, VZValue* value) {
    int32_t x0 = 0;
    VZ_TRY(read_word(port, kWindowX0, &x0));
    value->value.i = x0 - kOffsetX;
    return 0;
}

StatusCode egen_c8x_get_windowY(int port, VZValue* value) {
    int32_t y0 = 0;
    VZ_TRY(read_word(port, kWindowY0, &y0));
    value->value.i = y0 - kOffsetY;
    return 0;
}

StatusCode egen_c8x_get_windowW(int port, VZValue* value) {
    return width(port, &value->value.i);
}

StatusCode egen_c8x_get_windowH(int port, VZValue* value) {
    return height(port, &value->value.i);
}

// The last column is on the 4-column grid and at most 752.
StatusCode egen_c8x_set_windowW(int port, const VZValue* value) {
    int32_t x0 = 0;
    VZ_TRY(read_int(port, g_t_roi_x0, &x0));
    StatusCode result = 0;
    // With X0 = 5, a width of 100 gives X1 = 102, which the grid lowers to 100. The caller's value
    // then becomes 98, the width really set.
    int32_t x1 = x0 + value->value.i - 3;
    if (x1 > kLastX1) {
        x1 = kLastX1;
        result = kAffectedOther;
    }
    if (x1 % 4) {
        x1 -= x1 % 4;
        result = kAffectedOther;
    }
    writable(value)->value.i = x1 - x0 + 3;
    VZ_TRY(write_int(port, g_t_roi_x1, x1));
    return result;
}

StatusCode egen_c8x_set_windowX(int port, const VZValue* value) {
    int32_t x = value->value.i, w = 0, current_x0 = 0;
    StatusCode result = 0;
    if (x % 4) {
        x -= x % 4;
        writable(value)->value.i = x;
        result = kAffectedOther;
    }
    // The width comes from both registers, so it must be read before either is written.
    VZ_TRY(width(port, &w));
    VZ_TRY(read_int(port, g_t_roi_x0, &current_x0));
    const int32_t x0 = x + kOffsetX;
    // The same as X0 + W - 3, with the offset of 5 already added in. Past column 752 the end is
    // cut, so the window gets narrower instead of the move being refused.
    int32_t x1 = x + w + 2;
    if (x1 > kLastX1) {
        x1 = kLastX1;
        result = kAffectedOther;
    }
    // The start never passes the end in the camera, not even between the two writes.
    if (current_x0 < x1) {
        VZ_TRY(write_int(port, g_t_roi_x1, x1));
        VZ_TRY(write_int(port, g_t_roi_x0, x0));
    } else {
        VZ_TRY(write_int(port, g_t_roi_x0, x0));
        VZ_TRY(write_int(port, g_t_roi_x1, x1));
    }
    return result;
}

StatusCode egen_c8x_set_windowH(int port, const VZValue* value) {
    int32_t y0 = 0;
    VZ_TRY(read_int(port, g_t_roi_y0, &y0));
    // `end` is one past the last line. With Y0 = 104, a height of 400 would end at 504; it is cut
    // to 404, and the caller sees 300.
    int32_t end = y0 + value->value.i;
    if (end > kEndY1) {
        end = kEndY1;
        writable(value)->value.i = kEndY1 - y0;
    }
    VZ_TRY(write_int(port, g_t_roi_y1, end - 1));
    return kAffectedOther;
}

StatusCode egen_c8x_set_windowY(int port, const VZValue* value) {
    int32_t h = 0;
    // Read before Y0 moves, since the height is worked out from Y0 and would otherwise change with
    // it. The end is then written again to keep this height, or less at the lower edge.
    VZ_TRY(height(port, &h));
    const int32_t y0 = value->value.i + kOffsetY;
    VZ_TRY(write_int(port, g_t_roi_y0, y0));
    const int32_t end = std::min(y0 + h, kEndY1);
    VZ_TRY(write_int(port, g_t_roi_y1, end - 1));
    return kAffectedOther;
}

// The starts go to their lowest values before the ends are written. The result is 752 - 5 + 3 =
// 750 columns and 403 - 4 + 1 = 400 lines.
StatusCode egen_c8x_set_windowMax(int port, const VZValue*) {
    VZ_TRY(write_int(port, g_t_roi_x0, kOffsetX));
    VZ_TRY(write_int(port, g_t_roi_y0, kOffsetY));
    VZ_TRY(write_int(port, g_t_roi_x1, kLastX1));
    VZ_TRY(write_int(port, g_t_roi_y1, kEndY1 - 1));
    return kAffectedOther;
}

// ---- Curvix and skim

StatusCode egen_c8x_get_curvix_mode(int port, VZValue* value) {
    VZValue exposure{};
    VZ_TRY(get_exptime(port, &exposure));
    // On the fine step the mode reads as 0 and inactive, and the camera's mode byte is not looked
    // at.
    if (exposure.value.f < kFineExposureMs) {
        set_inactive(g_t_curvix_mode, true);
        show_knees(0);
        value->value.i = 0;
        return camera::status::kInactive;
    }
    set_inactive(g_t_curvix_mode, false);
    uint8_t mode = 0;
    VZ_TRY(vzRead(port, kCurvixMode, &mode, 1));
    show_knees(mode);
    value->value.i = mode;
    return 0;
}

StatusCode egen_c8x_set_curvix_mode(int port, const VZValue* value) {
    const auto mode = static_cast<uint8_t>(value->value.i);
    VZ_TRY(vzWrite(port, kCurvixMode, &mode, 1));
    show_knees(mode);
    return kAffectedOther;
}

StatusCode egen_c8x_get_curvix_value1(int port, VZValue* value) {
    return curvix_value(port, 0, &value->value.i);
}

StatusCode egen_c8x_get_curvix_value2(int port, VZValue* value) {
    return curvix_value(port, 4, &value->value.i);
}

// Value 2 stays below value 1, and the skim level above it (or skimming goes off).
StatusCode egen_c8x_set_curvix_value1(int port, const VZValue* value) {
    const int32_t v = value->value.i;
    int32_t v2 = 0;
    VZ_TRY(curvix_value(port, 4, &v2));
    // Raising value 1 to 12 with the skim level at 11 moves the level to 13; at 15 no level below
    // 16 is left, so skimming goes off. Lowering it to 8 with value 2 at 10 moves value 2 to 7.
    // The neighbour is written before value 1, so the order also holds between the writes.
    if (v2 < v) {
        int32_t level = 0;
        VZ_TRY(read_int(port, g_t_skimming_value, &level));
        if (level <= v) {
            if (v + 1 >= 16)
                VZ_TRY(write_bool(port, g_t_skimming_enable, 0));
            else
                VZ_TRY(write_int(port, g_t_skimming_value, v + 1));
        }
    } else {
        VZ_TRY(set_curvix_field(port, 4, v - 1));
    }
    VZ_TRY(set_curvix_field(port, 0, v));
    return kAffectedOther;
}

StatusCode egen_c8x_set_curvix_value2(int port, const VZValue* value) {
    int32_t v1 = 0;
    VZ_TRY(curvix_value(port, 0, &v1));
    StatusCode result = 0;
    // Value 2 gives way to value 1: with value 1 at 10, a request for 12 becomes 9, and the caller
    // sees it.
    if (value->value.i >= v1) {
        writable(value)->value.i = v1 - 1;
        result = kAffectedOther;
    }
    VZ_TRY(set_curvix_field(port, 4, value->value.i));
    return result;
}

StatusCode egen_c8x_get_curvix_time1(int port, VZValue* value) {
    return read_word(port, kCurvixTime1, &value->value.i);
}

StatusCode egen_c8x_get_curvix_time2(int port, VZValue* value) {
    return read_word(port, kCurvixTime2, &value->value.i);
}

StatusCode egen_c8x_set_curvix_time1(int port, const VZValue* value) {
    const int32_t t = value->value.i;
    int32_t t2 = 0;
    VZ_TRY(read_word(port, kCurvixTime2, &t2));
    StatusCode result = 0;
    // Here time 1 wins and pushes time 2 ahead: 100 against a time 2 of 80 first writes 101 there,
    // then 100 here.
    if (t >= t2) {
        VZ_TRY(write_word(port, kCurvixTime2, t + 1));
        result = kAffectedOther;
    }
    VZ_TRY(write_word(port, kCurvixTime1, t));
    return result;
}

StatusCode egen_c8x_set_curvix_time2(int port, const VZValue* value) {
    int32_t t1 = 0;
    VZ_TRY(read_word(port, kCurvixTime1, &t1));
    StatusCode result = 0;
    // Time 2 yields to time 1: with time 1 at 100, a request for 90 becomes 101.
    if (value->value.i <= t1) {
        writable(value)->value.i = t1 + 1;
        result = kAffectedOther;
    }
    VZ_TRY(write_word(port, kCurvixTime2, value->value.i));
    return result;
}

StatusCode egen_c8x_get_skim(int port, VZValue* value) {
    int32_t on = 0, level = 0, v1 = 0;
    VZ_TRY(read_int(port, g_t_skimming_enable, &on));
    VZ_TRY(read_int(port, g_t_skimming_value, &level));
    VZ_TRY(curvix_value(port, 0, &v1));
    // The property runs against the register: level 13 reads as 3, and 0 means off. With value 1
    // at 15 no level fits above it, hence the inactive status.
    value->value.i = on ? 16 - level : 0;
    return v1 == 15 ? camera::status::kInactive : 0;
}

StatusCode egen_c8x_set_skim(int port, const VZValue* value) {
    const int32_t u = value->value.i;
    if (u == 0)
        return write_bool(port, g_t_skimming_enable, 0);
    VZ_TRY(write_bool(port, g_t_skimming_enable, 1));
    // The level must lie above k, which is value 1 while Curvix is enabled and otherwise 3. With k
    // = 12, a request for 10 means level 6; it is raised to 13, and the caller gets 3, the same as
    // 16 - 13.
    int32_t curvix = 0, k = 3;
    VZ_TRY(read_int(port, g_t_curvix_enable, &curvix));
    if (curvix)
        VZ_TRY(curvix_value(port, 0, &k));
    int32_t level = 16 - u;
    StatusCode result = 0;
    if (k >= level) {
        level = k + 1;
        writable(value)->value.i = 15 - k;
        result = kAffectedOther;
    }
    VZ_TRY(write_int(port, g_t_skimming_value, level));
    return result;
}

// ---- USB

StatusCode egen_c8x_get_usbisUSB(int port, VZValue* value) {
    bool fast = false;
    value->value.i = on_usb(port, &fast);
    return 0;
}

StatusCode egen_c8x_get_usbFastMode(int port, VZValue* value) {
    bool fast = false;
    // Reads as 0 on any other interface, and also when the port's status cannot be read.
    value->value.i = on_usb(port, &fast) && fast;
    return 0;
}

StatusCode egen_c8x_get_infoInterface(int port, VZValue* value) {
    set_inactive(g_t_info_interface, true);
    bool fast = false;
    if (!on_usb(port, &fast))
        return k5::give_text("CameraLink Base", value);
    return k5::give_text(fast ? "Fast USB 2 (48 MBytes/s)" : "Slow USB 2 (24 MBytes/s)", value);
}
