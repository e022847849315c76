// Camera information, monitoring and service: the identity texts, the temperatures, the
// black-level offset voltage, the ADC clock phase, the RAM test and sampling counter, the command
// that makes every cached register stale, and the GenICam placeholders.
#include "camera/status_codes.h"
#include "k5/handlers.h"
#include "k5/k5.h"
#include "k5/tokens.h"
#include "models/access.h"
#include "models/fixed_point.h"
#include "models/poll.h"
#include "platform/serlink.h"

#include <cstdio>
#include <cstring>

using namespace k5;
using namespace models;

namespace {

// Turns property requests into register reads and writes on the port and converts between raw
// register contents and the caller's value. Texts are built in the shared buffer g_str and handed
// out as a pointer to it, so a text holds only until the next one is built. Getters and setters of
// one property mirror each other: the same correction or revision limit has to stand on both
// sides. Some setters touch no register and work only through the status they return, and the
// GenICam placeholders do nothing but report success.
constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr int32_t kGigabitEthernetTypecode = 700;

// A whole number of degrees in the low byte (raw below 256), else 1/16 degree fixed point.
StatusCode temperature(int port, PropertyToken aux, VZValue* value) {
    // With raw 0x00F6 nothing stands above the low byte, so 246 is taken as a signed byte and
    // gives -10.0. With raw 0x0190 the shift gives 1, so the low 16 bits go through the
    // fixed-point conversion instead.
    int32_t raw = 0;
    VZ_TRY(read_int(port, aux, &raw));
    value->value.f = (raw >> 8) > 0 ? TempFixPoint2Float(raw & 0xFFFF)
                                    : static_cast<float>(static_cast<int8_t>(raw & 0xFF));
    return 0;
}

// One phase step of the ADC's LCLK: a 0-1-0 pulse on the step bit.
StatusCode pulse(int port, PropertyToken bit) {
    // The bit has to return to 0 here, or the next call would find it already at 1 and make no new
    // 0-1 edge. If the first write fails, the second is not sent.
    VZ_TRY(write_bool(port, bit, 1));
    VZ_TRY(write_bool(port, bit, 0));
    return 0;
}

} // namespace

namespace k5 {

// The text is passed through "%s", so a percent sign in it is copied as it stands, and one too
// long for g_str is cut and still terminated. It must not point into g_str itself, because
// snprintf does not allow source and target to overlap.
StatusCode give_text(const char* text, VZValue* value) {
    std::snprintf(g_str, sizeof g_str, "%s", text);
    value->value.p = g_str;
    return 0;
}

// "Rev: major.minor build: build" of a revision group.
StatusCode revision_text(int port, PropertyToken major, PropertyToken minor, PropertyToken build,
                         VZValue* value) {
    // The three parts are read before g_str is touched, so a failed read leaves the previous text
    // and the caller's pointer as they were. Parts 3, 12 and 7 give "Rev: 3.12 build: 7".
    int32_t a = 0, b = 0, c = 0;
    VZ_TRY(read_int(port, major, &a));
    VZ_TRY(read_int(port, minor, &b));
    VZ_TRY(read_int(port, build, &c));
    std::snprintf(g_str, sizeof g_str, "Rev: %d.%d build: %d", static_cast<int>(a),
                  static_cast<int>(b), static_cast<int>(c));
    value->value.p = g_str;
    return 0;
}

} // namespace k5

// ---- Information (the first three go inactive once read, on the models that say so)

StatusCode k5_get_infoTypecode(int port, VZValue* value) {
    // The model's flag is applied before the register is read, so it does not depend on how that
    // read ends.
    set_inactive(g_t_info_typecode, model.info_inactive_once_read);
    return vzDevice_GetProperty(port, g_t_header_typecode, value);
}

StatusCode k5_get_infoSerial(int port, VZValue* value) {
    set_inactive(g_t_info_serial, model.info_inactive_once_read);
    return vzDevice_GetProperty(port, g_t_header_serial, value);
}

StatusCode k5_get_infoFPGASensor(int port, VZValue* value) {
    set_inactive(g_t_info_fpga_sensor, model.info_inactive_once_read);
    return revision_text(port, g_t_fpga_sensor_major, g_t_fpga_sensor_minor,
                         g_t_fpga_sensor_revision_build, value);
}

StatusCode k5_get_infouC(int port, VZValue* value) {
    return revision_text(port, g_t_uc_revision_major, g_t_uc_revision_minor, g_t_uc_revision_build,
                         value);
}

StatusCode k5_get_infoInterface(int port, VZValue* value) {
    int32_t typecode = 0;
    VZ_TRY(read_int(port, g_t_header_typecode, &typecode));
    // Typecode 700 is the single value that selects Gigabit Ethernet; any other typecode is
    // reported as CameraLink Base.
    return give_text(typecode == kGigabitEthernetTypecode ? "Gigabit Ethernet" : "CameraLink Base",
                     value);
}

// ---- Temperatures

StatusCode k5_get_temperatureSensorLocal(int port, VZValue* value) {
    return temperature(port, g_t_temperature_sensor_local_aux, value);
}

StatusCode k5_get_temperatureSensorRemote(int port, VZValue* value) {
    return temperature(port, g_t_temperature_sensor_remote_aux, value);
}

StatusCode k5_get_temperatureADCLocal(int port, VZValue* value) {
    return temperature(port, g_t_temperature_adc_local_aux, value);
}

StatusCode k5_get_temperatureADCRemote(int port, VZValue* value) {
    return temperature(port, g_t_temperature_adc_remote_aux, value);
}

// Nothing is sent to the camera. The status is the whole effect: it tells the caller that other
// properties are affected, and the value passed in is ignored.
StatusCode k5_set_temperatureSensorUpdate(int, const VZValue*) {
    return kChanged;
}

StatusCode k5_set_temperatureADCUpdate(int, const VZValue*) {
    return kChanged;
}

// ---- Re-reading everything

StatusCode k5_get_rereadAll(int port, VZValue* value) {
    // Reading this property has a side effect: it drops the cached values just as the setter does.
    // It neither raises the refresh flag nor returns kAllReset.
    VZ_TRY(resetCachedValues(port));
    value->value.i = 0;
    return 0;
}

StatusCode k5_set_rereadAll(int port, const VZValue*) {
    VZ_TRY(resetCachedValues(port));
    // The module state starts this flag at 1, and the command puts it back there. A failed reset
    // returns before this line and leaves the flag alone.
    g_mroi_refresh_htot = 1;
    return camera::status::kAllReset;
}

// ---- Black-level offset: the register holds the user's offset plus the model's interleave
// correction while interleaved exposure is on.

StatusCode k5_get_voltagesBlackleveloffset(int port, VZValue* value) {
    // With a model correction of 20 and interleave on, a register holding 120 reads as 100, the
    // user's own number. With interleave off, 120 reads as 120.
    int32_t offset = 0, interleave = 0;
    VZ_TRY(read_int(port, g_t_voltages_black_level_offset_aux, &offset));
    VZ_TRY(read_value(port, get_triggerInterleave, &interleave));
    value->value.i = interleave ? offset - model.black_level_interleave : offset;
    return 0;
}

StatusCode k5_set_voltagesBlackleveloffset(int port, const VZValue* value) {
    // The interleave state is read at the moment of writing, so the same offset of 100 is stored
    // as 100 or, with a correction of 20, as 120. A change of that state therefore needs the
    // offset written again, which k5_set_triggerInterleave does.
    int32_t interleave = 0;
    VZ_TRY(read_value(port, get_triggerInterleave, &interleave));
    return write_int(port, g_t_voltages_black_level_offset_aux,
                     interleave ? value->value.i + model.black_level_interleave : value->value.i);
}

// ---- ADC phase (from FPGA revision 1017 on)

// Before revision 1017 the value is left as the caller passed it.
StatusCode k5_get_adcClkPhaseAdj(int port, VZValue* value) {
    // The pair 128 and 256 makes the register a signed byte: 127 stays 127, while 200 reads as 200
    // - 256 = -56.
    return revision() <= 1016 ? 0 : read_signed(port, g_t_adc_clk_phase_adj_aux, 128, 256, value);
}

StatusCode k5_set_adcClkPhaseAdj(int port, const VZValue* value) {
    // This is the same limit as in the getter, written the other way round. On earlier revisions
    // the setter reports success without writing.
    if (revision() < 1017)
        return 0;
    return write_int(port, g_t_adc_clk_phase_adj_aux, value->value.i);
}

// The step is a command without a state of its own, so reading it gives 0 and does not ask the
// camera.
StatusCode k5_get_adcLclkPhaseAdjUp(int, VZValue* value) {
    value->value.i = 0;
    return 0;
}

// Each call makes one pulse whatever value is passed, 0 included; a shift of several steps takes
// as many calls.
StatusCode k5_set_adcLclkPhaseAdjUp(int port, const VZValue*) {
    return pulse(port, g_t_adc_lclk_phase_adj_up_aux);
}

StatusCode k5_get_adcLclkPhaseAdjDown(int, VZValue* value) {
    value->value.i = 0;
    return 0;
}

StatusCode k5_set_adcLclkPhaseAdjDown(int port, const VZValue*) {
    return pulse(port, g_t_adc_lclk_phase_adj_down_aux);
}

// A shift from 512 on counts down from 65536, as the register is read.
StatusCode k5_get_adcLclkPhaseShiftValue(int port, VZValue* value) {
    // Before revision 1017 the register is not read, and the value stays as the caller passed it.
    return revision() <= 1016
               ? 0
               : read_signed(port, g_t_adc_lclk_phase_shift_value_aux, 512, 65536, value);
}

// ---- RAM test and sampling count

StatusCode k5_get_ramtestRun(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_ram_test_run_aux, value);
}

StatusCode k5_set_ramtestRun(int port, const VZValue* value) {
    VZ_TRY(write_bool(port, g_t_ram_test_run_aux, value->value.i));
    // The setter waits on the bit it has just written, so the caller is held until the bit clears
    // or the wait ends at its bound. A failed wait becomes the result of the setter.
    VZ_TRY(wait_until_clear(port, g_t_ram_test_run_aux, 1, kCommandBoundMs));
    return 0;
}

StatusCode k5_get_ramdatasamplingPSCount(int port, VZValue* value) {
    // Here the sign changes at 256 within a span of 512: 255 stays 255, and 300 reads as -212.
    return read_signed(port, g_t_ram_data_sampling_ps_count_aux, 256, 512, value);
}

// ---- GenICam: placeholders, apart from the protocol switch

#define K5_GENICAM_GETTERS(F)                                                                      \
    F(get_genicamEnAcquisitionCtrl)                                                                \
    F(get_genicamNrOfFrames)                                                                       \
    F(get_genicamTriggerMode)                                                                      \
    F(get_genicamTriggerSource)                                                                    \
    F(get_genicamFeatureaddr)                                                                      \
    F(get_genicamFeaturedata)                                                                      \
    F(get_genicamCamregaddr)                                                                       \
    F(get_genicamCamRegdata)                                                                       \
    F(get_genicamFineGainInteger)                                                                  \
    F(get_genicamTriggerDivider)                                                                   \
    F(get_genicamEn_ms_usConversion)
// Four names have a setter but no getter: the acquisition mode, start and stop, and the baud rate.
// A new name goes into the list for its direction, and into both if it can be read and written.
#define K5_GENICAM_SETTERS(F)                                                                      \
    F(set_genicamEnAcquisitionCtrl)                                                                \
    F(set_genicamAcquisitionMode)                                                                  \
    F(set_genicamAcquisitionStart)                                                                 \
    F(set_genicamAcquisitionStop)                                                                  \
    F(set_genicamNrOfFrames)                                                                       \
    F(set_genicamTriggerMode)                                                                      \
    F(set_genicamTriggerSource)                                                                    \
    F(set_genicamSetbaudrate)                                                                      \
    F(set_genicamFeatureaddr)                                                                      \
    F(set_genicamFeaturedata)                                                                      \
    F(set_genicamCamregaddr)                                                                       \
    F(set_genicamCamRegdata)                                                                       \
    F(set_genicamFineGainInteger)                                                                  \
    F(set_genicamTriggerDivider)                                                                   \
    F(set_genicamEn_ms_usConversion)
// The value is left untouched while success is reported, so the caller sees whatever it had put
// there.
#define K5_PLACEHOLDER_GETTER(name)                                                                \
    StatusCode k5_##name(int, VZValue*) {                                                          \
        return 0;                                                                                  \
    }
#define K5_PLACEHOLDER_SETTER(name)                                                                \
    StatusCode k5_##name(int, const VZValue*) {                                                    \
        return 0;                                                                                  \
    }
// Each list entry gets the k5_ prefix here, so get_genicamTriggerMode becomes the function
// k5_get_genicamTriggerMode. The helper macros are needed only for these two lines and are
// undefined right after.
K5_GENICAM_GETTERS(K5_PLACEHOLDER_GETTER)
K5_GENICAM_SETTERS(K5_PLACEHOLDER_SETTER)
#undef K5_PLACEHOLDER_SETTER
#undef K5_PLACEHOLDER_GETTER
#undef K5_GENICAM_SETTERS
#undef K5_GENICAM_GETTERS

// The byte 0x02 straight on the line, outside the register protocol. A failed write is reported.
StatusCode k5_set_genicamSetprotocol(int port, const VZValue*) {
    // g_buf is shared by the module, so its first byte is lost for anyone still relying on it.
    g_buf[0] = 0x02;
    // WriteCom's negative results pass on as the status. A count is turned into 0, because
    // positive statuses carry meanings of their own in these handlers.
    const int written = WriteCom(port, g_buf, 1);
    return written < 0 ? written : 0;
}
