// Opening and initialisation of an E-generation camera, the registers never cached, the activity
// rules, the reset commands and the information texts.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "egen/egen.h"
#include "egen/handlers.h"
#include "egen/tokens.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/poll.h"

#include <algorithm>
#include <cstdio>

using namespace models;

namespace {

// One-byte commands, written to kCommandRegister by write_command. The reset and the factory reset
// share restart_after; the board reset has its own sequence because the port's baud rate changes
// around it.
constexpr uint8_t kReset = 255;
constexpr uint8_t kFactoryReset = 253;
constexpr uint8_t kBoardReset = 252;
constexpr uint32_t kCommandRegister = 0x800;
constexpr uint32_t kUcRevision = 0x1001;
constexpr uint32_t kUcBuild = 0x1004;
// The upper four bits of the state register, one per correction step: the same bits
// egen_update_correction_widgets tests as 0x10 to 0x80. The lower four bits hold other state and
// must survive a write.
constexpr uint8_t kCorrectionProgress = 0xF0;

// The read-out cycles of the interleaved and skimming exposure by the pixel clock.
egen::ReadoutCycles readout_for(float pixel_clock) {
    // Comparing floats for equality works here because 40000000 has an exact float representation.
    // Any other clock gets the second set.
    if (pixel_clock == 40000000.0f)
        return {8000, 7990, 1500, 16, 2048};
    return {16000, 15990, 3000, 16, 2048};
}

StatusCode write_command(int port, uint8_t code) {
    return vzWrite(port, kCommandRegister, &code, 1);
}

StatusCode read_state(int port, uint8_t* state) {
    return vzRead(port, egen::model.state_register, state, 1);
}

// The property goes inactive before the revision is read, so it stays inactive even when the read
// fails.
StatusCode give_revision(int port, PropertyToken own, PropertyToken major, PropertyToken minor,
                         PropertyToken build, VZValue* value) {
    set_inactive(own, true);
    return k5::revision_text(port, major, minor, build, value);
}

// The 32 per-region properties, which go inactive with the window's height while regions are on.
const PropertyToken* const kRegionProperties[] = {
    &g_t_mroi_mroi0_y,  &g_t_mroi_mroi0_h,  &g_t_mroi_mroi1_y,  &g_t_mroi_mroi1_h,
    &g_t_mroi_mroi2_y,  &g_t_mroi_mroi2_h,  &g_t_mroi_mroi3_y,  &g_t_mroi_mroi3_h,
    &g_t_mroi_mroi4_y,  &g_t_mroi_mroi4_h,  &g_t_mroi_mroi5_y,  &g_t_mroi_mroi5_h,
    &g_t_mroi_mroi6_y,  &g_t_mroi_mroi6_h,  &g_t_mroi_mroi7_y,  &g_t_mroi_mroi7_h,
    &g_t_mroi_mroi8_y,  &g_t_mroi_mroi8_h,  &g_t_mroi_mroi9_y,  &g_t_mroi_mroi9_h,
    &g_t_mroi_mroi10_y, &g_t_mroi_mroi10_h, &g_t_mroi_mroi11_y, &g_t_mroi_mroi11_h,
    &g_t_mroi_mroi12_y, &g_t_mroi_mroi12_h, &g_t_mroi_mroi13_y, &g_t_mroi_mroi13_h,
    &g_t_mroi_mroi14_y, &g_t_mroi_mroi14_h, &g_t_mroi_mroi15_y, &g_t_mroi_mroi15_h};

} // namespace

// There is no update hold in this generation: every write takes effect at once.
StatusCode egen_lock_update_register(int) {
    return 0;
}

StatusCode egen_update_register(int) {
    return 0;
}

StatusCode egen_resetCachedValues(int port) {
    const auto& never = egen::model.never_cached;
    // The table has a fixed size and ends at the first entry of length 0; without such an entry
    // all of it is used. With three filled entries followed by an empty one, the count passed on
    // is 3.
    const auto used = std::find_if(never.begin(), never.end(),
                                   [](const VolatileRegister& r) { return r.length == 0; });
    mark_volatile(port, never.data(), static_cast<int>(used - never.begin()));
    return 0;
}

// The order matters: the camera has to answer again before anything is read, and the registers
// must be marked before init reads them. On success the result is kAllReset rather than 0, so the
// caller learns that its values are out of date.
StatusCode egen::restart_after(int port, uint8_t command) {
    VZ_TRY(write_command(port, command));
    VZ_TRY(wait_for_camera(port));
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(init(port));
    return camera::status::kAllReset;
}

// The correction steps start again; the Curvix, window and LUT modes stay.
StatusCode egen::clear_correction_progress(int port) {
    uint8_t state = 0;
    VZ_TRY(read_state(port, &state));
    // Read, mask and write back, so that only the progress bits fall: a state of 0xB5 becomes
    // 0x05. The cast is needed because ~ works on int.
    state = static_cast<uint8_t>(state & ~kCorrectionProgress);
    return vzWrite(port, egen::model.state_register, &state, 1);
}

// Fills the device record and the limits that the time conversions rely on, so it has to succeed
// before init. The clock test comes first and leaves the record untouched on failure; written as a
// negated comparison, it also rejects NaN.
StatusCode egen::store_clocks(int port, int32_t pixel, float counting, int32_t per_clock) {
    // Every time divides by the counting clock: a camera that reports none cannot be used.
    if (!(counting >= 1.0f))
        return camera::status::kInvalidRange;
    DeviceRecord* device = camera::device_record(port);
    device->pixel_clock = pixel;
    device->clocks[0] = static_cast<float>(pixel);
    device->clocks[1] = counting;
    device->model_values[0] = per_clock;
    // The counters are 24 bits wide: the longest time in whole milliseconds.
    const float period = 1.0f / counting;
    // The inner cast cuts the fraction, so the limit never rounds up past what the counter holds.
    // At a counting clock of 20 MHz, 16777215 cycles last 838.86 ms and the limit becomes 838.
    k5::maxFloat24BitReg =
        static_cast<float>(static_cast<int32_t>(static_cast<double>(period) * 16777215.0 * 1000.0));
    k5::maxLong24BitReg = 16777215;
    int32_t value = 0;
    VZ_TRY(read_int(port, g_t_h_resolutionX, &value));
    device->sensor_width = static_cast<int16_t>(value);
    VZ_TRY(read_int(port, g_t_h_resolutionY, &value));
    device->sensor_height = static_cast<int16_t>(value);
    return 0;
}

StatusCode egen_board_init(int port) {
    VZ_TRY(resetCachedValues(port));
    VZValue clock{};
    VZ_TRY(get_pixelclock(port, &clock));
    const int32_t pixel = clock.value.i;
    if (egen::model.board_init_reads_typecode) {
        int32_t typecode = 0;
        VZ_TRY(read_int(port, g_t_header_typecode, &typecode));
    }
    // The counters count at half the pixel clock; two pixels are read per pixel clock.
    VZ_TRY(egen::store_clocks(port, pixel, static_cast<float>(pixel / 2), 2));
    // Chosen by the pixel clock, not by the halved counting clock: at 40 MHz the counters run at
    // 20 MHz, yet the 40 MHz set applies. It is set before init, which may already need it.
    egen::readout = readout_for(static_cast<float>(pixel));
    return init(port);
}

// The progress bits are cleared before the activity rules run, since the correction rule reads
// them. The exposure is applied last.
StatusCode egen_init(int port) {
    VZ_TRY(load_curvix_presets(port));
    VZ_TRY(egen::clear_correction_progress(port));
    set_inactive(g_t_average_value, true);
    VZ_TRY(egen::update_all_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return 0;
}

// The trigger rule must follow the frame rule: the frame rule may make the frame time active by
// constant frame rate alone, and the trigger rule then takes it away when a trigger source is set.
StatusCode egen::update_all_widgets(int port) {
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(update_curvix_widgets(port));
    VZ_TRY(update_correction_widgets(port));
    VZ_TRY(update_autoiris_widgets(port));
    return update_trigger_widgets(port);
}

// ---- Activity rules

StatusCode egen_update_frame_widgets(int port) {
    int32_t cfr = 0;
    VZ_TRY(read_int(port, g_t_trigger_cfr_aux, &cfr));
    // The second argument means inactive: the frame time can be set only while constant frame rate
    // is on.
    set_inactive(g_t_frame_time, cfr == 0);
    return 0;
}

StatusCode egen_update_curvix_widgets(int port) {
    int32_t mode = 0;
    VZ_TRY(read_int(port, g_t_curvix_mode_aux, &mode));
    set_all({g_t_curvix_time1, g_t_curvix_time2, g_t_curvix_value1, g_t_curvix_value2,
             g_t_curvix_value3},
            mode < 4);
    return 0;
}

StatusCode egen_update_woi_widgets(int port) {
    int32_t on = 0;
    VZ_TRY(read_int(port, g_t_mroi_enable_aux, &on));
    set_all({g_t_window_y, g_t_window_h, g_t_window_max, g_t_mroi_y, g_t_mroi_h}, on != 0);
    for (const PropertyToken* t : kRegionProperties)
        set_inactive(*t, on != 0);
    return 0;
}

StatusCode egen_update_correction_widgets(int port) {
    uint8_t state = 0;
    VZ_TRY(read_state(port, &state));
    const PropertyToken steps[] = {g_t_correction_set_black_ref, g_t_correction_set_grey_ref,
                                   g_t_correction_calculate, g_t_correction_save_to_flash};
    // Bit 4 belongs to the black reference, bit 5 to the grey reference, bit 6 to the calculation
    // and bit 7 to saving. A state of 0x30 leaves the two references active and the other two
    // inactive.
    for (int bit = 0; bit < 4; ++bit)
        set_inactive(steps[bit], (state & (0x10 << bit)) == 0);
    return 0;
}

StatusCode egen_update_autoiris_widgets(int port) {
    int32_t on = 0, continuous = 0;
    VZ_TRY(read_int(port, g_t_auto_iris_enable_aux, &on));
    VZ_TRY(read_int(port, g_t_auto_iris_continuous_aux, &continuous));
    set_all({g_t_auto_iris_continuous, g_t_auto_iris_offset}, on == 0);
    // A single run makes sense only with auto iris on and not already running continuously.
    set_inactive(g_t_auto_iris_once, on == 0 || continuous != 0);
    return 0;
}

StatusCode egen_update_trigger_widgets(int port) {
    int32_t source = 0, level = 0, skim = 0, interleave = 0;
    VZ_TRY(read_int(port, g_t_trigger_source_aux, &source));
    // Other source values leave these properties as they were, while the rules further down still
    // treat them as triggered.
    if (source == 0 || source == 1 || source == 2) {
        const bool triggered = source != 0;
        set_inactive(g_t_trigger_cfr, triggered);
        // Only ever switched off here; in free running the frame rule decides about the frame
        // time.
        if (triggered)
            set_inactive(g_t_frame_time, true);
        set_all({g_t_trigger_invert, g_t_trigger_level_controlled, g_t_trigger_delay}, !triggered);
    }
    VZ_TRY(read_int(port, g_t_trigger_level_controlled_aux, &level));
    VZ_TRY(read_int(port, g_t_skim_aux_enable, &skim));
    VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &interleave));
    // With a trigger and level control the pulse width gives the exposure, so the exposure time
    // and the Curvix mode cannot be set by software.
    const bool by_pulse = source != 0 && level != 0;
    set_all({g_t_exposure_time, g_t_curvix_mode}, by_pulse);
    set_inactive(g_t_trigger_interleave, by_pulse || skim != 0);
    // Interleave and skimming exclude each other, each making the other inactive. This must come
    // after the source block, which makes level control active for a triggered camera: with source
    // 1 and interleave on, it ends inactive. The other branch leaves level control as that block
    // set it.
    if (interleave)
        set_all({g_t_skim, g_t_trigger_level_controlled}, true);
    else
        set_inactive(g_t_skim, false);
    return 0;
}

// ---- Resets

StatusCode egen_set_reset(int port, const VZValue*) {
    // Regions are switched off through their setter while the camera still answers, before the
    // command restarts it.
    VZ_TRY(call_setter(port, set_mroiEnable, VZ_BOOL, 0));
    return egen::restart_after(port, kReset);
}

StatusCode egen_set_factory_reset(int port, const VZValue*) {
    VZ_TRY(call_setter(port, set_mroiEnable, VZ_BOOL, 0));
    return egen::restart_after(port, kFactoryReset);
}

// The camera restarts at 9600 baud; the port follows it there and back. Regions stay as they are.
StatusCode egen_set_boardReset(int port, const VZValue*) {
    // Kept before the port changes speed, as the rate to return to once the camera has answered at
    // 9600.
    int rate = 0;
    VZ_TRY(vzGetBaudRate(port, &rate));
    VZ_TRY(vzSetBaudRate(port, 9600));
    VZ_TRY(write_command(port, kBoardReset));
    VZ_TRY(wait_for_camera(port));
    // A pause of 0 means the model needs none. It falls after the handshake and before the port
    // leaves 9600 baud.
    if (egen::model.board_reset_pause_ms)
        vzWait_ms(static_cast<int>(egen::model.board_reset_pause_ms));
    VZ_TRY(vzSetBaudRate(port, rate));
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(init(port));
    return camera::status::kAllReset;
}

// The client reads everything again; the camera is not touched.
StatusCode egen_set_rereadAll(int, const VZValue*) {
    return camera::status::kAllReset;
}

// ---- Information

StatusCode egen_get_infoFPGASensor(int port, VZValue* value) {
    return give_revision(port, g_t_info_fpga_sensor, g_t_fpga_sensor_major, g_t_fpga_sensor_minor,
                         g_t_fpga_sensor_revision_build, value);
}

StatusCode egen_get_infoFPGAAdc(int port, VZValue* value) {
    return give_revision(port, g_t_info_fpga_adc, g_t_fpga_adc_revision_major,
                         g_t_fpga_adc_revision_minor, g_t_fpga_adc_revision_build, value);
}

StatusCode egen_get_infouC(int port, VZValue* value) {
    set_inactive(g_t_info_uc, true);
    uint8_t revision = 0, build = 0;
    VZ_TRY(vzRead(port, kUcRevision, &revision, 1));
    // Without a build register the build stays 0 and is still passed to the format; printf ignores
    // arguments its text does not use.
    if (egen::model.uc_build)
        VZ_TRY(vzRead(port, kUcBuild, &build, 1));
    // The revision byte holds major and minor in its two halves: 0x23 gives 2 and 3. The text
    // lives in the shared g_str, so it holds only until that buffer is written again.
    std::snprintf(g_str, sizeof g_str, egen::model.uc_text, revision >> 4, revision & 0x0F, build);
    value->value.p = g_str;
    return 0;
}

// Power over CameraLink, USB at the speed the camera reports, or plain CameraLink, by type code.
StatusCode egen_get_infoInterface(int port, VZValue* value) {
    set_inactive(g_t_info_interface, true);
    int32_t typecode = 0;
    VZ_TRY(read_int(port, g_t_header_typecode, &typecode));
    const auto has = [typecode](const auto& codes) {
        return std::find(codes.begin(), codes.end(), typecode) != codes.end();
    };
    // USB is tested first, so a type code in both lists counts as USB. The speed register is read
    // only for these models.
    if (has(egen::model.usb_typecodes)) {
        int32_t fast = 0;
        VZ_TRY(read_int(port, g_t_usb_fast_mode_aux, &fast));
        return k5::give_text(fast ? "Fast USB 2 (48 MBytes/s)" : "Slow USB 2 (24 MBytes/s)", value);
    }
    return k5::give_text(
        has(egen::model.power_typecodes) ? "Power over CameraLink Base" : "CameraLink Base", value);
}
