// The model lifecycle of the Tesk-K5 family: open, register cache states, software init, the
// update hold, the inactive-flag rules of the full, colour and reduced variants, and the camera's
// reset and store commands.
#include "camera/status_codes.h"
#include "internal.h"
#include "k5/handlers.h"
#include "k5/k5.h"
#include "k5/tokens.h"
#include "models/access.h"
#include "models/poll.h"

using namespace k5;
using namespace models;

namespace {

// Brings the software's picture of the camera in line with the device and marks properties
// inactive where the current mode rules them out. Opening a port drops the register cache, fills
// the port's record with clocks and sensor size and ends in the software init, which the reset
// commands run again once the camera answers. The init runs the inactive-flag rules in a fixed
// order, because several of them set the same flags and the last one wins. The update hold is
// tracked in g_lock and lasts until k5_update_register ends it.
constexpr uint32_t kCommandRegister = 0x800;
constexpr uint8_t kCommandReset = 255;
constexpr uint8_t kCommandStoreDefaults = 254;
constexpr uint8_t kCommandFactoryReset = 253;
constexpr uint8_t kCommandBoardReset = 252;

// A register range that k5_resetCachedValues marks as never cached. The two flags restrict an
// entry: `tables` drops it on the reduced models, and `ram_test_status`, set for 0x134 alone,
// drops it unless the model has ram_test_status_volatile.
struct Volatile {
    uint32_t address, length;
    bool tables; // a LUT or region-table register (not on the reduced models)
    bool ram_test_status = false;
};

// Registers the camera changes by itself, that handlers poll, or whose equal writes must all
// reach the camera, in the order they are marked.
constexpr Volatile kVolatile[] = {
    {0x800, 1, false},       {0x802, 1, false}, {0x82, 1, false},  {0x86, 3, false},
    {0x4B, 1, false},        {0x89, 4, false},  {0x62, 1, false},  {0x63, 1, false},
    {0x84, 2, false},        {0x4C, 1, false},  {0x51, 1, false},  {0xA0, 1, false},
    {0xB1, 2, false},        {0xD2, 2, true},   {0xD1, 1, true},   {0xD4, 2, true},
    {0xD6, 2, true},         {0xD8, 2, true},   {0xDA, 2, true},   {0x12C, 1, false},
    {0x12D, 2, false},       {0x12F, 2, false}, {0x130, 2, false}, {0x132, 2, false},
    {0x134, 1, false, true}, {0x201, 2, true},  {0x200, 1, true},
};

// Addresses handed to read_curvix_presets, which k5_initSW calls to fill curvix_values; they lie
// 10 apart.
constexpr uint32_t kCurvixPresets[] = {0x806, 0x810, 0x81A, 0x824};

bool reduced_model() {
    return model.variant == reduced;
}

// Sends one command code. The command register is the first entry of kVolatile, so the same code
// sent twice in a row reaches the camera twice instead of being taken for an equal write.
StatusCode write_command(int port, uint8_t code) {
    return vzWrite(port, kCommandRegister, &code, 1);
}

// Shared sequence of the camera reset and the factory reset. Region mode is switched off first
// through its own setter, which waits for the camera to leave that mode, so the command is not
// sent while regions are still being read out.
StatusCode reset_with(int port, uint8_t code) {
    VZ_TRY(lock_update_register(port));
    // The reduced models have no regions, nor have the trees without the region switch.
    if (revision() > 1013 && !reduced_model() && getProperty_ByToken(g_t_mroi_enable_aux))
        VZ_TRY(call_setter(port, set_mroiEnable, VZ_BOOL, 0));
    VZ_TRY(write_command(port, code));
    // The order matters from here: the camera must be ready again before it is read, and the cache
    // must be dropped before initSW, or the init would work with register values from before the
    // reset.
    VZ_TRY(wait_for_camera(port));
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(initSW(port));
    return camera::status::kAllReset;
}

// Clears the flags that k5_update_correction_widgets reads to decide which correction steps are
// open. The software init starts from this state, and a non-zero digital gain returns to it.
StatusCode clear_correction_validations(int port) {
    VZ_TRY(write_bool(port, g_t_correction_val_black_aux, 0));
    if (model.variant != colour)
        VZ_TRY(write_bool(port, g_t_correction_val_grey_aux, 0));
    VZ_TRY(write_bool(port, g_t_correction_val_calculate, 0));
    return write_bool(port, g_t_correction_val_save, 0);
}

} // namespace

// Starts the hold on sensor register updates. While g_lock is 1 further calls write nothing, so
// handlers can call this freely before their own writes; models without update_hold skip it
// altogether.
StatusCode k5_lock_update_register(int port) {
    if (!model.update_hold || g_lock == 1)
        return 0;
    g_lock = 1;
    return write_bool(port, g_t_update_sensorregister, model.update_hold_value);
}

// Ends the hold by writing the opposite of the hold value. Clearing g_lock makes the next
// k5_lock_update_register write the hold again, which k5_set_mroiEnable uses to let one change
// through and then resume holding.
StatusCode k5_update_register(int port) {
    g_lock = 0;
    return write_bool(port, g_t_update_sensorregister, !model.update_hold_value);
}

StatusCode k5_get_pixelclock(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_h_pixclk, value);
}

// Opens the camera for use. The cache is emptied before the first read so that nothing left from
// an earlier camera on this port is used, and the port record is filled before initSW.
StatusCode k5_board_init(int port) {
    VZ_TRY(resetCachedValues(port));
    VZValue clock{};
    VZ_TRY(get_pixelclock(port, &clock));
    const int32_t pixel = clock.value.i;
    int32_t exposure = 0;
    // The exposure clock is a fixed fraction of the pixel clock. The division comes first and
    // truncates: a pixel clock of 50 at three quarters gives 12 * 3 = 36, not 37. A result of 0 is
    // refused by store_port_record.
    switch (model.clock) {
    case three_quarters:
        exposure = pixel / 4 * 3;
        break;
    case half:
        exposure = pixel / 2;
        break;
    case quarter:
        exposure = pixel / 4;
        break;
    }
    VZ_TRY(store_port_record(port, pixel, static_cast<float>(exposure)));
    VZ_TRY(initSW(port));
    return 0;
}

// Fills the device record of the port and the limits for 24-bit time registers. The pixel clock is
// stored even when the exposure clock is then rejected.
StatusCode k5::store_port_record(int port, int32_t pixel_clock, float exposure_clock) {
    DeviceRecord* device = camera::device_record(port);
    device->pixel_clock = pixel_clock;
    device->clocks[0] = static_cast<float>(pixel_clock);
    // Every time of the model divides by the exposure clock: a camera that reports none cannot
    // be used.
    if (!(exposure_clock > 0))
        return camera::status::kInvalidRange;
    device->clocks[1] = exposure_clock;
    // The longest time whose cycle count, time * clock / 1000, fits into 24 bits (16777215), cut
    // to a whole number. The cycle limit is then computed back from that rounded time, so the two
    // agree: an exposure clock of 65536 gives 255999 as the time and 16777150 as the cycles.
    maxFloat24BitReg = static_cast<float>(
        static_cast<int32_t>(16777215.0 / static_cast<double>(exposure_clock) * 1000.0));
    maxLong24BitReg =
        static_cast<int32_t>(static_cast<double>(maxFloat24BitReg * exposure_clock) / 1000.0);
    int32_t value = 0;
    VZ_TRY(read_int(port, g_t_h_interfacetaps, &value));
    device->model_values[0] = value;
    // Models without this flag leave model_values[1] as it was.
    if (model.reads_sensor_taps) {
        VZ_TRY(read_int(port, g_t_h_sensortaps, &value));
        device->model_values[1] = value;
    }
    VZ_TRY(read_int(port, g_t_h_resolutionX, &value));
    device->sensor_width = static_cast<int16_t>(value);
    VZ_TRY(read_int(port, g_t_h_resolutionY, &value));
    device->sensor_height = static_cast<int16_t>(value);
    return 0;
}

StatusCode k5_resetCachedValues(int port) {
    // The sweep over the whole cache has to come first, since it would otherwise overwrite the
    // kCacheNever marks set by the loop below.
    setRegisterCache(port, 0, nullptr, camera::cache_layout.entries, camera::kCacheUnknown);
    for (const auto& r : kVolatile)
        if (!(r.tables && reduced_model()) &&
            !(r.ram_test_status && !model.ram_test_status_volatile))
            setRegisterCache(port, r.address, nullptr, r.length, camera::kCacheNever);
    return 0;
}

// Rebuilds the software state from the camera after opening and after each reset. It takes the
// update hold and does not end it, so the hold is still on when it returns.
StatusCode k5_initSW(int port) {
    VZ_TRY(lock_update_register(port));
    if (!reduced_model())
        VZ_TRY(read_curvix_presets(port, kCurvixPresets, curvix_values));
    ROI_W_MODULO = model.roi_w_modulo;
    VZ_TRY(clear_correction_validations(port));
    int32_t major = 0, minor = 0;
    VZ_TRY(read_int(port, g_t_fpga_sensor_major, &major));
    VZ_TRY(read_int(port, g_t_fpga_sensor_minor, &minor));
    // Major and minor are packed into one number: major 1 and minor 16 give 1016, the form of the
    // thresholds used in the rules below.
    fpgaRev = static_cast<uint16_t>(major * 1000 + minor);
    // Makes the next read of the total region height count the region table again instead of
    // returning the kept value.
    g_mroi_refresh_htot = 1;
    // These readings stay inactive in every mode; no rule in this group turns them on again.
    set_all({g_t_average_value, g_t_frame_rate, g_t_temperature_sensor_local,
             g_t_temperature_sensor_remote, g_t_temperature_adc_local, g_t_adc_mess_vdd_18,
             g_t_adc_mess_vdark_adj, g_t_adc_mess_vddd33, g_t_adc_mess_vddp, g_t_adc_mess_extres,
             g_t_adc_mess_vdda50, g_t_adc_mess_vddh, g_t_adc_mess_vdd_12, g_t_adc_mess_vddp_dacref,
             g_t_adc_mess_vdda33, g_t_adc_mess_whitelvl, g_t_adc_mess_blacklvl},
            true);
    if (revision() > 1013 && !reduced_model())
        set_inactive(g_t_mroi_htot, true);
    if (revision() > 1016)
        set_all({g_t_adc_deskew_test_ready, g_t_adc_deskew_test_error, g_t_adc_deskew_ps_ready,
                 g_t_adc_deskew_ps_overflow, g_t_adc_phase_adjust_error,
                 g_t_adc_lclk_phase_shift_value},
                true);
    // The frame rule goes before the trigger rule because both set frame_time: with CFR on the
    // first makes it active, and trigger source 1 or 2 then makes it inactive again. The Curvix
    // rule follows the trigger rule for the same reason, as both set curvix_mode.
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(update_digital_widgets(port));
    VZ_TRY(update_lut_widgets(port));
    VZ_TRY(update_curvix_widgets(port));
    VZ_TRY(update_correction_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return 0;
}

// ---- Inactive-flag rules

StatusCode k5_update_frame_widgets(int port) {
    if (revision() <= 1013 || reduced_model())
        return 0;
    int32_t cfr = 0, level = 0;
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    VZ_TRY(read_value(port, get_levelControlled, &level));
    // The frame time and the CFR frame rate count only while trigger CFR is on; level control
    // makes the exposure time inactive.
    set_all({g_t_frame_time, g_t_frame_rate_cfr}, cfr == 0);
    set_inactive(g_t_exposure_time, level != 0);
    return 0;
}

StatusCode k5_update_woi_widgets(int port) {
    if (revision() <= 1013 || reduced_model())
        return 0;
    int32_t enabled = 0;
    VZ_TRY(read_value(port, get_mroiEnable, &enabled));
    // While regions are on, both the rows of the single window and the region table's own fields
    // are inactive, so regions are edited with the mode off. The window's columns are not touched.
    set_all({g_t_window_y, g_t_window_h, g_t_window_max, g_t_mroi_index, g_t_mroi_y, g_t_mroi_h,
             g_t_mroi_file_read1, g_t_mroi_file_save1},
            enabled != 0);
    return 0;
}

// Lays down the flags that follow from the trigger source alone. Later steps only narrow them, so
// this must run before burst_trigger_rule. Sources other than 0, 1 and 2 change nothing.
void k5::trigger_source_rule(int32_t source) {
    const auto triggered = {g_t_trigger_invert,
                            g_t_trigger_level_controlled,
                            g_t_trigger_delay,
                            g_t_trigger_en_burst_trigger,
                            g_t_trigger_nr_of_burst_trigger,
                            g_t_trigger_burst_trigger_period_time,
                            g_t_trigger_burst_trigger_delay,
                            g_t_trigger_sw_trigger};
    if (source == 0) {
        set_all({g_t_exposure_time, g_t_curvix_mode, g_t_trigger_cfr}, false);
        set_all(triggered, true);
    } else if (source == 1 || source == 2) {
        set_all({g_t_trigger_cfr, g_t_frame_time}, true);
        if (model.trigger_rule_frame_rate_cfr)
            set_inactive(g_t_frame_rate_cfr, true);
        set_all(triggered, false);
    }
}

// Only ever makes properties inactive; making them active again is left to trigger_source_rule,
// which has to run first.
void k5::burst_trigger_rule(bool burst, bool level) {
    if (!burst)
        set_all({g_t_trigger_nr_of_burst_trigger, g_t_trigger_burst_trigger_period_time,
                 g_t_trigger_burst_trigger_delay},
                true);
    if (level)
        set_inactive(g_t_trigger_en_burst_trigger, true);
}

StatusCode k5_update_trigger_widgets(int port) {
    int32_t source = 0, level = 0, curvix = 0, interleave = 0, burst = 0;
    VZ_TRY(read_value(port, get_triggerSource, &source));
    // Older revisions and reduced models have just the invert flag tied to the source. The reduced
    // ones return before the Curvix mode is read.
    if (revision() <= 1013 || reduced_model()) {
        if (source == 0)
            set_inactive(g_t_trigger_invert, true);
        else if (source == 1 || source == 2)
            set_inactive(g_t_trigger_invert, false);
        if (reduced_model())
            return 0;
        VZ_TRY(read_value(port, get_curvix_mode, &curvix));
        set_inactive(g_t_trigger_interleave, curvix != 0);
        return 0;
    }
    trigger_source_rule(source);
    VZ_TRY(read_value(port, get_levelControlled, &level));
    VZ_TRY(read_value(port, get_curvix_mode, &curvix));
    VZ_TRY(read_value(port, get_triggerInterleave, &interleave));
    VZ_TRY(read_value(port, get_triggerEnBurstTrigger, &burst));
    burst_trigger_rule(burst != 0, level != 0);
    set_inactive(g_t_trigger_interleave, level != 0 || curvix != 0);
    // Level control excludes interleave, Curvix and burst in both directions. With source 1, burst
    // on and the rest off, the burst parameters stay active and level control becomes inactive.
    if (interleave || curvix || burst)
        set_inactive(g_t_trigger_level_controlled, true);
    if (level || (model.sw_trigger_off_with_curvix && curvix))
        set_inactive(g_t_trigger_sw_trigger, true);
    return 0;
}

StatusCode k5_update_digital_widgets(int port) {
    if (model.variant != full)
        return 0;
    int32_t gain = 0;
    VZ_TRY(read_value(port, get_digitalGain, &gain));
    // Up to revision 1018 the offset is inactive at gain 0; from 1019 on it is active at any gain.
    set_inactive(g_t_digital_offset, revision() <= 1018 && gain == 0);
    return 0;
}

StatusCode k5_update_lut_widgets(int port) {
    if (revision() <= 1013 || reduced_model())
        return 0;
    int32_t enabled = 0;
    VZ_TRY(read_value(port, get_lutEnregionlut, &enabled));
    // The opposite sense of the region rule above: the rectangles are active only while the region
    // LUT is on.
    set_all({g_t_lut0_x, g_t_lut0_w, g_t_lut0_y, g_t_lut0_h, g_t_lut0_max, g_t_lut1_x, g_t_lut1_w,
             g_t_lut1_y, g_t_lut1_h, g_t_lut1_max},
            enabled == 0);
    return 0;
}

StatusCode k5_update_curvix_widgets(int port) {
    if (reduced_model())
        return 0;
    int32_t interleave = 0, level = 0, mode = 0;
    VZ_TRY(read_value(port, get_triggerInterleave, &interleave));
    if (revision() > 1013)
        VZ_TRY(read_value(port, get_levelControlled, &level));
    const auto parameters = {g_t_curvix_time1, g_t_curvix_time2, g_t_curvix_value1,
                             g_t_curvix_value2};
    // `level` is still 0 here on revisions up to 1013, where it is not read. When Curvix is ruled
    // out, its mode is made inactive along with the parameters and is not read.
    if ((interleave && model.curvix_off_with_interleave) || level) {
        set_inactive(g_t_curvix_mode, true);
        set_all(parameters, true);
        return 0;
    }
    VZ_TRY(read_value(port, get_curvix_mode, &mode));
    set_inactive(g_t_curvix_mode, false);
    // Times and values can be edited only in modes above 3.
    set_all(parameters, mode <= 3);
    return 0;
}

StatusCode k5_update_correction_widgets(int port) {
    // The colour models have no grey reference: its properties and flag are left alone.
    const bool grey = model.variant != colour;
    // All steps start inactive; the loop at the end opens those whose validation flag the camera
    // reports as set.
    set_all({g_t_correction_set_black_ref, g_t_correction_calculate, g_t_correction_save_to_flash},
            true);
    if (grey)
        set_inactive(g_t_correction_set_grey_ref, true);
    if (model.variant != reduced) {
        int32_t gain = 0;
        VZ_TRY(read_value(port, get_digitalGain, &gain));
        // A digital gain other than 0 blocks the correction: the validation properties become
        // inactive, the camera's flags are cleared and the return leaves each command inactive.
        if (gain != 0) {
            set_inactive(g_t_correction_validation_black, true);
            if (grey)
                set_inactive(g_t_correction_validation_grey, true);
            return clear_correction_validations(port);
        }
        set_inactive(g_t_correction_validation_black, false);
        if (grey)
            set_inactive(g_t_correction_validation_grey, false);
    }
    // Pairs each validation flag with the command it opens; `grey_step` marks the pair that colour
    // models skip.
    const struct {
        PropertyToken validation, command;
        bool grey_step;
    } steps[] = {{g_t_correction_val_black_aux, g_t_correction_set_black_ref, false},
                 {g_t_correction_val_grey_aux, g_t_correction_set_grey_ref, true},
                 {g_t_correction_val_calculate, g_t_correction_calculate, false},
                 {g_t_correction_val_save, g_t_correction_save_to_flash, false}};
    for (const auto& step : steps) {
        if (step.grey_step && !grey)
            continue;
        int32_t valid = 0;
        VZ_TRY(read_int(port, step.validation, &valid));
        if (valid)
            set_inactive(step.command, false);
    }
    return 0;
}

// ---- Camera commands

StatusCode k5_set_reset(int port, const VZValue*) {
    return reset_with(port, kCommandReset);
}

StatusCode k5_set_factoryreset(int port, const VZValue*) {
    return reset_with(port, kCommandFactoryReset);
}

// The command and the wait after it run at 9600 baud. The former rate is put back before the cache
// is dropped and the registers are read again.
StatusCode k5_set_boardreset(int port, const VZValue*) {
    int baud = 0;
    VZ_TRY(vzGetBaudRate(port, &baud));
    VZ_TRY(vzSetBaudRate(port, 9600));
    VZ_TRY(write_command(port, kCommandBoardReset));
    VZ_TRY(wait_for_camera(port));
    // Some models need more time than wait_for_camera covers before the rate changes.
    if (model.board_reset_wait_ms)
        platform::clock::sleep_ms(model.board_reset_wait_ms);
    VZ_TRY(vzSetBaudRate(port, baud));
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(initSW(port));
    return camera::status::kAllReset;
}

// Storing leaves the current settings as they are, so neither the cache nor the software state is
// rebuilt and the result is 0 instead of kAllReset.
StatusCode k5_set_savedefaults(int port, const VZValue*) {
    VZ_TRY(write_command(port, kCommandStoreDefaults));
    VZ_TRY(wait_for_camera(port));
    return 0;
}

// The second dialog resource of Tesk-K5-g3 suits the camera's FPGA.
StatusCode k5_get_xmlDialog(int port, VZValue* value) {
    return vzDevice_GetProperty(port, revision() <= 1013 ? g_t_xmldialog : g_t_xmldialog2_aux,
                                value);
}
