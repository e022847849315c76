// Window, ROI, binning, frame combine and sensor channels: the window setters with their
// alignment and clipping, the integration start delay that follows the ROI width, the sensor and
// interface sizes derived from them, and the binning rules.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "quorv/handlers.h"
#include "quorv/quorv.h"
#include "quorv/tokens.h"

#include <algorithm>
#include <array>

using namespace quorv;
using namespace models;

namespace {

// Returned by the setters here on success, even when no neighbouring property moved, so a caller
// can't read it as proof that something else changed.
constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr StatusCode kBadCameraValue = camera::status::kInvalidRange;
// Widths and X positions move in steps of 32 columns, heights and Y positions in steps of 4 rows.
// The start delay tables below hold one entry per width step, so this step and their length belong
// together.
constexpr int32_t kWidthStep = 32;
constexpr int32_t kHeightStep = 4;
// Upper bound for the rows of one delivered image, which is the binned sensor height times the
// number of combined frames.
constexpr uint32_t kMaxInterfaceRows = 12800;

// Integration start delay by ROI width (index width / 32 - 1), one table per full-well setting.
constexpr std::array<uint32_t, 20> kStartDelayG0 = {32, 36, 40, 24, 24, 36, 36,  36,  40,  36,
                                                    32, 40, 40, 48, 80, 96, 120, 128, 136, 144};
// Width 96 gives index 2, so 36 here against 40 in each of the other two tables. All three tables
// must keep the same length, because quorv_set_roiW checks its index against the size of the first
// one only.
constexpr std::array<uint32_t, 20> kStartDelayG1 = {32,  4,   36, 24, 8,  36, 0,  32, 48,  64,
                                                    112, 144, 16, 16, 40, 48, 48, 64, 112, 112};
constexpr std::array<uint32_t, 20> kStartDelayG3 = {40, 2,  40, 80, 8,  40, 76, 102, 24,  14,
                                                    40, 64, 12, 32, 56, 80, 96, 112, 152, 160};

// Writes the result only after the read succeeded, so a failing read leaves the caller's variable
// as it was.
StatusCode read_int_reg(int port, uint32_t address, int32_t* out) {
    uint32_t v = 0;
    VZ_TRY(get32(port, address, &v));
    *out = static_cast<int32_t>(v);
    return 0;
}

StatusCode give_reg(int port, uint32_t address, VZValue* value) {
    return read_int_reg(port, address, &value->value.i);
}

// Rounds down to a multiple of the step, except that a request of exactly one more than the
// current value moves up a whole step. Without that case a control that counts up by one would be
// stuck: from 96 with step 32, 97 becomes 129 and then 128, while 100 falls back to 96. Counting
// down needs no such case, since 95 already rounds to 64.
int32_t step_to(int32_t v, int32_t current, int32_t step) {
    if (v == current + 1)
        v += step;
    return v - v % step;
}

StatusCode set_int(int port, StatusCode (*setter)(int, const VZValue*), int32_t v) {
    return call_setter(port, setter, VZ_INT, v);
}

StatusCode combine_frames(int port, uint32_t* frames) {
    *frames = 1;
    return get32(port, kCombineFrames, frames);
}

// Binned rows of a single frame times the combined frames: 512 rows with 4 frames give 2048.
StatusCode interface_height(int port, uint32_t* rows) {
    uint32_t base = 0, frames = 1;
    VZ_TRY(window_h_interface_no_combine(port, &base));
    VZ_TRY(combine_frames(port, &frames));
    *rows = base * frames;
    return 0;
}

// The register holds an exponent, not a factor: the size getters shift by it, so 0 keeps the full
// size, 1 halves it and 2 quarters it.
StatusCode binning(int port, uint32_t address, int32_t* b) {
    return read_int_reg(port, address, b);
}

// Binning in one direction: Mono16 needs at least one binning, so it keeps the current value
// when the other direction has none.
StatusCode keep_for_mono16(int port, uint32_t own, uint32_t other, int32_t* b) {
    uint32_t code = 0;
    VZ_TRY(get8(port, kDataResolution, &code));
    // Only a request for no binning under Mono16 can be turned down; other requests pass
    // unchanged.
    if (code != kMono16 || *b != 0)
        return 0;
    int32_t o = 0;
    VZ_TRY(binning(port, other, &o));
    // The current value comes from the register itself, so the callers must run this before they
    // write the new binning. With own 1 and other 0, a request for 0 is turned back into 1; with
    // other 2 it stays 0.
    if (o == 0)
        VZ_TRY(binning(port, own, b));
    return 0;
}

} // namespace

// ---- Derived sizes

StatusCode quorv::window_h_sensor(int port, uint32_t* rows) {
    // With regions on, the height is the total from get_mroi_htot and the ROI height register is
    // not consulted. The interface height and the frame combine limit build on this result and so
    // follow the regions too.
    bool regions = false;
    VZ_TRY(mroi_on(port, &regions));
    if (regions) {
        int32_t htot = 0;
        VZ_TRY(read_value(port, get_mroi_htot, &htot));
        *rows = static_cast<uint32_t>(htot);
        return 0;
    }
    // (H - 1) / d + 1 with the vertical decimation d, which is 1 on this model.
    return get32(port, kRoiH, rows);
}

// Height of one frame after vertical binning, before frames are combined: 512 sensor rows at
// binning 2 give 512 >> 2 = 128. The mask keeps the shift within 0 to 3 whatever else the register
// holds.
StatusCode quorv::window_h_interface_no_combine(int port, uint32_t* rows) {
    uint32_t sensor = 0;
    int32_t by = 0;
    VZ_TRY(window_h_sensor(port, &sensor));
    VZ_TRY(binning(port, kBinningY, &by));
    *rows = sensor >> (by & 3);
    return 0;
}

StatusCode quorv_get_windowWInterface(int port, VZValue* value) {
    int32_t w = 0, bx = 0;
    VZ_TRY(read_int_reg(port, kRoiW, &w));
    VZ_TRY(binning(port, kBinningX, &bx));
    value->value.i = w >> (bx & 3);
    return 0;
}

StatusCode quorv_get_windowHInterface(int port, VZValue* value) {
    uint32_t rows = 0;
    VZ_TRY(interface_height(port, &rows));
    value->value.i = static_cast<int32_t>(rows);
    return 0;
}

StatusCode quorv_get_windowWSensor(int port, VZValue* value) {
    return give_reg(port, kSensorW, value);
}

StatusCode quorv_get_windowW_Max(int port, VZValue* value) {
    value->value.i = resolution_x(port);
    return 0;
}

// The product is formed in 64 bits so that it can't wrap before it is capped: 512 rows times 25
// frames just reach 12800, and 30 frames would give 15360, which is cut to 12800.
StatusCode quorv_get_windowH_Max(int port, VZValue* value) {
    uint32_t frames = 1;
    VZ_TRY(combine_frames(port, &frames));
    value->value.i = static_cast<int32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(resolution_y(port)) * frames, kMaxInterfaceRows));
    return 0;
}

// The last start position that still leaves one width step on the sensor: 640 - 32 = 608 for a
// 640-column sensor.
StatusCode quorv_get_windowX_Max(int port, VZValue* value) {
    value->value.i = resolution_x(port) - kWidthStep;
    return 0;
}

StatusCode quorv_get_windowY_Max(int port, VZValue* value) {
    value->value.i = resolution_y(port) - kHeightStep;
    return 0;
}

// ---- ROI registers

StatusCode quorv_get_roiX(int port, VZValue* value) {
    return give_reg(port, kRoiX, value);
}
// The roi setters write the value as it comes. Alignment and clipping against the sensor are done
// by the window setters, which call these afterwards.
StatusCode quorv_set_roiX(int port, const VZValue* value) {
    return put32(port, kRoiX, static_cast<uint32_t>(value->value.i));
}
StatusCode quorv_get_roiY(int port, VZValue* value) {
    return give_reg(port, kRoiY, value);
}
StatusCode quorv_set_roiY(int port, const VZValue* value) {
    return put32(port, kRoiY, static_cast<uint32_t>(value->value.i));
}
StatusCode quorv_get_roiW(int port, VZValue* value) {
    return give_reg(port, kRoiW, value);
}
StatusCode quorv_get_roiH(int port, VZValue* value) {
    return give_reg(port, kRoiH, value);
}
StatusCode quorv_set_roiH(int port, const VZValue* value) {
    return put32(port, kRoiH, static_cast<uint32_t>(value->value.i));
}

// Every width goes with the start delay its table gives for the full-well setting; a width the
// tables have no entry for is refused before anything is written.
StatusCode quorv_set_roiW(int port, const VZValue* value) {
    const int32_t w = value->value.i;
    // Width 32 gives index 0 and 640 gives 19, the last entry. Widths below 32 give -1 and are
    // refused. The division drops a remainder, so an unaligned width would take the delay of the
    // step below it; the window setters align first.
    const int32_t index = w / kWidthStep - 1;
    if (index < 0 || index >= static_cast<int32_t>(kStartDelayG0.size()))
        return camera::status::kInvalidRange;
    // Shared state, set before the first register access, so it stays set even if one of the
    // accesses below fails.
    g.mroi_refresh_htot = 1;
    uint32_t full_well = 0;
    VZ_TRY(get32(port, kFullWell, &full_well));
    // Any full-well setting other than 0 and 1 uses the third table.
    const auto& table = full_well == 0   ? kStartDelayG0
                        : full_well == 1 ? kStartDelayG1
                                         : kStartDelayG3;
    VZ_TRY(put32(port, kStartDelay, table[static_cast<size_t>(index)]));
    return put32(port, kRoiW, static_cast<uint32_t>(w));
}

// Copies the horizontal ROI to the sensor and interface registers. It reads the ROI registers
// back, so it has to run after both set_roiX and set_roiW. Position and sensor width go out
// unbinned; only the interface width is reduced by the binning.
StatusCode quorv::updateROI_X(int port) {
    uint32_t x = 0, w = 0;
    VZ_TRY(get32(port, kRoiX, &x));
    VZ_TRY(get32(port, kRoiW, &w));
    VZ_TRY(put32(port, kSensorX, x));
    VZ_TRY(put32(port, kSensorW, w));
    VZ_TRY(put32(port, kInterfaceX, x));
    int32_t wi = 0;
    VZ_TRY(read_value(port, get_windowWInterface, &wi));
    return put32(port, kInterfaceW, static_cast<uint32_t>(wi));
}

// Vertical counterpart of updateROI_X, to be run once the ROI row registers are written. It ends
// by setting the current binning again through set_binningY, which takes the update hold and
// recomputes the timing itself.
StatusCode quorv::updateROI_Y(int port) {
    bool regions = false;
    VZ_TRY(mroi_on(port, &regions));
    uint32_t y = 0;
    if (regions) {
        // With regions on, the start row comes from the first region: entry 0 is selected and the
        // low 16 bits of its word are used. The region index is left at 0 afterwards.
        VZ_TRY(put32(port, kRegionIndex, 0));
        VZ_TRY(get32(port, kRegionEntry, &y));
        y &= 0xFFFF;
    } else {
        VZ_TRY(get32(port, kRoiY, &y));
    }
    VZ_TRY(put32(port, kInterfaceY, y));
    uint32_t hi = 0, rows = 0;
    VZ_TRY(window_h_interface_no_combine(port, &hi));
    VZ_TRY(put32(port, kInterfaceH, hi));
    VZ_TRY(window_h_sensor(port, &rows));
    // Unlike the interface height, this count is taken before binning. Only its low 10 bits are
    // written.
    VZ_TRY(put32(port, kSensorRows, rows & 0x3FF));
    int32_t by = 0;
    VZ_TRY(binning(port, kBinningY, &by));
    return set_int(port, set_binningY, by);
}

// ---- Window

StatusCode quorv_get_windowW(int port, VZValue* value) {
    return give_reg(port, kRoiW, value);
}

StatusCode quorv_get_windowH(int port, VZValue* value) {
    return give_reg(port, kRoiH, value);
}

// The genicam names own no registers. They go through the window and binning properties, so the
// same alignment, clipping and binning rules apply under both names.
StatusCode quorv_get_genicamWidth(int port, VZValue* value) {
    return get_windowW(port, value);
}
StatusCode quorv_set_genicamWidth(int port, const VZValue* value) {
    return set_windowW(port, value);
}
StatusCode quorv_get_genicamHeight(int port, VZValue* value) {
    return get_windowH(port, value);
}
StatusCode quorv_set_genicamHeight(int port, const VZValue* value) {
    return set_windowH(port, value);
}

// When the new width doesn't fit at the present X, the width wins and X moves left: at X 320 on
// 640 columns, a width of 480 puts X at 160. X is written before the width, so the window doesn't
// reach past the sensor between the two writes.
StatusCode quorv_set_windowW(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t x = 0, current = 0;
    VZ_TRY(read_int_reg(port, kRoiX, &x));
    VZ_TRY(read_int_reg(port, kRoiW, &current));
    const int32_t w = step_to(value->value.i, current, kWidthStep);
    const int32_t res = resolution_x(port);
    if (res < x + w)
        VZ_TRY(set_int(port, set_roiX, res - w));
    VZ_TRY(set_int(port, set_roiW, w));
    VZ_TRY(updateROI_X(port));
    VZ_TRY(updateTiming(port));
    // The caller gets the width that was really applied, for example 96 after asking for 100.
    writable(value)->value.i = w;
    return kChanged;
}

// Here the position wins and the width gives way: with 640 columns in use, moving X to 96 leaves
// room for 544. The width shrinks before X moves, the reverse order of set_windowW, so that the
// window stays on the sensor in between.
StatusCode quorv_set_windowX(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t w = 0, current = 0;
    VZ_TRY(read_int_reg(port, kRoiW, &w));
    VZ_TRY(read_int_reg(port, kRoiX, &current));
    const int32_t x = step_to(value->value.i, current, kWidthStep);
    const int32_t res = resolution_x(port);
    if (res < x + w) {
        const int32_t room = res - x;
        VZ_TRY(set_int(port, set_roiW, room - room % kWidthStep));
    }
    VZ_TRY(set_int(port, set_roiX, x));
    VZ_TRY(updateROI_X(port));
    VZ_TRY(updateTiming(port));
    writable(value)->value.i = x;
    return kChanged;
}

// Follows set_windowW, with Y giving way to the height. With regions on it returns before the hold
// is taken, without writing a register or changing the caller's value.
StatusCode quorv_set_windowH(int port, const VZValue* value) {
    bool regions = false;
    VZ_TRY(mroi_on(port, &regions));
    if (regions)
        return kChanged; // the bands give the height
    VZ_TRY(lock_update_register(port));
    int32_t y = 0, current = 0;
    VZ_TRY(read_int_reg(port, kRoiY, &y));
    VZ_TRY(read_int_reg(port, kRoiH, &current));
    int32_t h = step_to(value->value.i, current, kHeightStep);
    const int32_t res = resolution_y(port);
    if (res < h + y)
        VZ_TRY(set_int(port, set_roiY, res - h));
    // A request below 4 was rounded to 0, and the check above ran with that 0. Raising it to one
    // step still fits as long as Y is no larger than windowY_Max, which leaves exactly 4 rows.
    h = std::max(h, kHeightStep);
    VZ_TRY(set_int(port, set_roiH, h));
    VZ_TRY(updateROI_Y(port));
    VZ_TRY(updateTiming(port));
    writable(value)->value.i = h;
    return kChanged;
}

// The position wins over the height: Y 500 on 512 rows leaves a height of 12, written before Y
// moves.
StatusCode quorv_set_windowY(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t h = 0, current = 0;
    VZ_TRY(read_int_reg(port, kRoiH, &h));
    VZ_TRY(read_int_reg(port, kRoiY, &current));
    const int32_t y = step_to(value->value.i, current, kHeightStep);
    const int32_t res = resolution_y(port);
    if (res < y + h)
        VZ_TRY(set_int(port, set_roiH, res - y));
    VZ_TRY(set_int(port, set_roiY, y));
    VZ_TRY(updateROI_Y(port));
    VZ_TRY(updateTiming(port));
    writable(value)->value.i = y;
    return kChanged;
}

// The origin goes to zero before the size grows, so the full size always fits at the position then
// set. Both update functions run once, after all four registers are written.
StatusCode quorv_set_windowMax(int port, const VZValue*) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(set_int(port, set_roiX, 0));
    VZ_TRY(set_int(port, set_roiY, 0));
    VZ_TRY(set_int(port, set_roiW, resolution_x(port)));
    VZ_TRY(set_int(port, set_roiH, resolution_y(port)));
    VZ_TRY(updateROI_X(port));
    VZ_TRY(updateROI_Y(port));
    VZ_TRY(updateTiming(port));
    return kChanged;
}

// ---- Binning

StatusCode quorv_get_binningX(int port, VZValue* value) {
    return give_reg(port, kBinningX, value);
}
StatusCode quorv_get_binningY(int port, VZValue* value) {
    return give_reg(port, kBinningY, value);
}
StatusCode quorv_get_genicamBinningX(int port, VZValue* value) {
    return get_binningX(port, value);
}
StatusCode quorv_set_genicamBinningX(int port, const VZValue* value) {
    return set_binningX(port, value);
}
StatusCode quorv_get_genicamBinningY(int port, VZValue* value) {
    return get_binningY(port, value);
}
StatusCode quorv_set_genicamBinningY(int port, const VZValue* value) {
    return set_binningY(port, value);
}

// Clears bit shift and saturation once neither direction bins any more. It reads both binning
// registers back, so the setters call it only after writing their own.
StatusCode quorv_checkAdditionalBinningParameters(int port) {
    int32_t x = 0, y = 0;
    VZ_TRY(binning(port, kBinningX, &x));
    VZ_TRY(binning(port, kBinningY, &y));
    if (x == 0 && y == 0) {
        VZ_TRY(put32(port, kBitshift, 0));
        VZ_TRY(put32(port, kSaturation, 0));
    }
    return 0;
}

StatusCode quorv_set_binningX(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t crosshair = 0;
    // Read while the old binning still applies; the same value is set again further down, once the
    // register and the widgets have the new one.
    VZ_TRY(read_value(port, get_crosshairsX, &crosshair));
    int32_t b = value->value.i;
    VZ_TRY(keep_for_mono16(port, kBinningX, kBinningY, &b));
    VZ_TRY(put32(port, kBinningX, static_cast<uint32_t>(b)));
    VZ_TRY(checkAdditionalBinningParameters(port));
    VZ_TRY(update_binning_widgets(port));
    // The crosshair stays on its sensor column under the new binning.
    VZ_TRY(set_int(port, set_crosshairsX, crosshair));
    VZ_TRY(updateTiming(port));
    writable(value)->value.i = b;
    return kChanged;
}

// updateROI_Y ends by calling this setter, so calling updateROI_Y from here would make the two
// call each other without end.
StatusCode quorv_set_binningY(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t b = value->value.i;
    int32_t h = 0;
    // Lowers the binning until at least one row is left: a height of 4 at binning 3 would give 4
    // >> 3 = 0, so 2 is used. The loop stops at 0 even for a height of 0.
    VZ_TRY(read_int_reg(port, kRoiH, &h));
    while (b > 0 && (h >> b) == 0)
        --b;
    VZ_TRY(keep_for_mono16(port, kBinningY, kBinningX, &b));
    VZ_TRY(put32(port, kBinningY, static_cast<uint32_t>(b)));
    VZ_TRY(checkAdditionalBinningParameters(port));
    VZ_TRY(update_binning_widgets(port));
    VZ_TRY(updateTiming(port));
    writable(value)->value.i = b;
    return kChanged;
}

// ---- Sensor channels and taps

StatusCode quorv_get_sensorChannels(int port, VZValue* value) {
    uint32_t code = 0;
    VZ_TRY(get32(port, kChannels, &code));
    // Codes 0 and 1 both read as 4, while the setter writes only code 0 for it, so a camera
    // holding 1 has it replaced when the value read is set again.
    switch (code & 3) {
    case 2:
        value->value.i = 3; // 4Ch
        break;
    case 3:
        value->value.i = 1; // 8Ch
        break;
    default:
        value->value.i = 4; // 2Ch
        break;
    }
    return 0;
}

// The inverse of the getter's mapping. Other values, 2 among them, are refused before the hold is
// taken or a register written.
StatusCode quorv_set_sensorChannels(int port, const VZValue* value) {
    uint32_t code = 0;
    switch (value->value.i) {
    case 1:
        code = 3;
        break;
    case 3:
        code = 2;
        break;
    case 4:
        code = 0;
        break;
    default:
        return camera::status::kInvalidRange;
    }
    VZ_TRY(lock_update_register(port));
    VZ_TRY(put32(port, kChannels, code));
    VZ_TRY(exposure_again(port));
    return kChanged;
}

StatusCode quorv_get_sensorTaps(int port, VZValue* value) {
    int32_t channels = 0;
    VZ_TRY(read_value(port, get_sensorChannels, &channels));
    // Derived from the channel value alone: 3 gives 1, 4 gives 2, and 1 gives 0.
    value->value.i = channels == 3 ? 1 : channels == 4 ? 2 : 0;
    return 0;
}

// ---- Frame combine

StatusCode quorv_get_frameCombineNrOfFrames(int port, VZValue* value) {
    uint32_t frames = 1;
    VZ_TRY(combine_frames(port, &frames));
    value->value.i = static_cast<int32_t>(frames);
    return 0;
}

StatusCode quorv_get_frameCombineNrOfFrames_Max(int port, VZValue* value) {
    uint32_t rows = 0, frames = 1;
    VZ_TRY(interface_height(port, &rows));
    VZ_TRY(combine_frames(port, &frames));
    if (rows == 0)
        return kBadCameraValue;
    value->value.i = static_cast<int32_t>(kMaxInterfaceRows / rows * frames);
    return 0;
}

StatusCode quorv_set_frameCombineNrOfFrames(int port, const VZValue* value) {
    uint32_t rows = 0, frames = 1;
    VZ_TRY(interface_height(port, &rows));
    VZ_TRY(combine_frames(port, &frames));
    if (rows == 0)
        return kBadCameraValue;
    // The row count already contains the present frames, so multiplying by them takes them out
    // again: 512 rows with 4 frames are 2048, and 4 * 12800 / 2048 = 25, the same as 12800 / 512.
    // Multiplying first, in 64 bits, keeps the division from losing a remainder early and the
    // product from wrapping.
    const auto limit =
        static_cast<int32_t>(static_cast<uint64_t>(frames) * kMaxInterfaceRows / rows);
    const int32_t n = std::min(value->value.i, limit);
    VZ_TRY(put32(port, kCombineFrames, static_cast<uint32_t>(n)));
    writable(value)->value.i = n;
    return kChanged;
}

StatusCode quorv_get_frameCombineTimeout(int port, VZValue* value) {
    uint32_t v = 0;
    VZ_TRY(get32(port, kCombineTimeout, &v));
    // The register counts in tens and only its low 24 bits belong to the timeout; the largest
    // result, 167772150, still fits the signed value.
    value->value.i = static_cast<int32_t>((v & 0xFFFFFF) * 10);
    return 0;
}

// Digits below ten are lost: 1234 is stored as 123 and reads back as 1230. The caller's value is
// not adjusted to that.
StatusCode quorv_set_frameCombineTimeout(int port, const VZValue* value) {
    VZ_TRY(put32(port, kCombineTimeout, static_cast<uint32_t>(value->value.i / 10)));
    return kChanged;
}
