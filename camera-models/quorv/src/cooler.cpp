// The thermo-electric cooler: switch, target temperature and PID ramp as DAC codes, raw readings
// and their averages, the preparation and the measurement run logged to "TECMeasures.csv".
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "platform/atomic_file.h"
#include "platform/settings.h"
#include "quorv/handlers.h"
#include "quorv/quorv.h"
#include "quorv/tokens.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

using namespace quorv;
using namespace models;

namespace {

// Setters return this positive code instead of 0, because one write changes what other parameters
// read: the raw code and its converted value share one register. Callers must therefore test for
// failure with "< 0", not "!= 0".
constexpr StatusCode kChanged = camera::status::kAffectedOther;
// Result of the measurement run when its file cannot be opened, closed or put in place.
constexpr StatusCode kNoFile = -798;
constexpr uint32_t kTecControl = 0x2000008A;
constexpr uint32_t kTargetTemp = 0x45000000;
constexpr uint32_t kPidRamp = 0x45000002;
constexpr uint32_t kCurrentMonitor = 0x46000000;
constexpr uint32_t kAdcPowerDown = 0x80;
constexpr int kSamples = 16;
// A DAC code, not degrees: code_to_degrees gives about 38.7 for 2260.
constexpr int32_t kPrepareTarget = 2260;

// Undoes degrees_to_code step by step: code to volts (4095 is 1.5 V), then the gain of 4.6 around
// 0.75 V, then the sensor's falling line. A higher code therefore means a colder reading: 1500
// gives about 84.5 degrees, 2260 about 38.7.
float code_to_degrees(int32_t code) {
    const float v = static_cast<float>(code) * 1.5f / 4095.0f;
    const float u = (v - 0.75f) / 4.6f + 0.75f;
    return (u - 0.818f) / -0.0013214f;
}

// The inverse of code_to_degrees; the constants of the two must change together. 25 degrees gives
// u = 0.784965, v = 0.910839 and 2486.59, which the added 0.5 rounds to code 2487.
int32_t degrees_to_code(float t) {
    const float u = t * -0.0013214f + 0.818f;
    const float v = (u - 0.75f) * 4.6f + 0.75f;
    return static_cast<int32_t>(v / 1.5f * 4095.0f + 0.5f);
}

// Shared by the getters that hand out a raw 16-bit code. A failed read returns before `value` is
// touched.
StatusCode give16(int port, uint32_t address, VZValue* value) {
    uint32_t v = 0;
    VZ_TRY(get16(port, address, &v));
    value->value.i = static_cast<int32_t>(v);
    return 0;
}

} // namespace

// Where the measurement file goes: the folder the setting names, else the per-user data folder.
std::filesystem::path quorv::measurement_folder() {
    try {
        const auto store = platform::SettingsStore::user("quorv_b3u_s8_g7");
        // A missing setting and an empty one both fall through to the per-user default.
        if (auto folder = store.get_text("TEC", "MeasureFolder"); folder && !folder->empty())
            return *folder;
    } catch (const std::exception&) {
        // An unreadable settings file names no folder.
    }
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // An empty variable counts as unset. Without HOME as well, the path starts at ".", so it
    // depends on the working directory.
    if (data && *data) {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
    }
    return base / "vz" / "quorv_b3u_s8_g7";
}

// ---- Switch, target, ramp

StatusCode quorv_get_tecEnable(int port, VZValue* value) {
    uint32_t v = 0;
    VZ_TRY(get16(port, kTecControl, &v));
    value->value.i = static_cast<int32_t>(v & 1);
    return 0;
}

// The cooler stays off while the ADC is powered down.
StatusCode quorv_set_tecEnable(int port, const VZValue* value) {
    uint32_t adc = 0, control = 0;
    VZ_TRY(get32(port, kAdcPowerDown, &adc));
    VZ_TRY(get16(port, kTecControl, &control));
    // Bit 0 is changed in the word just read, so the other control bits keep their state. A
    // request to switch on while ADC bit 0x100 is set writes the bit as 0 and still returns
    // kChanged; only reading the parameter back shows that the cooler stayed off.
    if ((adc & 0x100) || value->value.i == 0)
        control &= ~1u;
    else
        control |= 1u;
    VZ_TRY(put16(port, kTecControl, control));
    return kChanged;
}

StatusCode quorv_get_tecTargetTempDec(int port, VZValue* value) {
    return give16(port, kTargetTemp, value);
}

StatusCode quorv_set_tecTargetTempDec(int port, const VZValue* value) {
    VZ_TRY(put16(port, kTargetTemp, static_cast<uint32_t>(value->value.i)));
    return kChanged;
}

StatusCode quorv_get_tecTargetTemp(int port, VZValue* value) {
    uint32_t code = 0;
    VZ_TRY(get16(port, kTargetTemp, &code));
    value->value.f = code_to_degrees(static_cast<int32_t>(code));
    return 0;
}

// Writes the same register as the raw-code setter, so the later of the two writes wins.
StatusCode quorv_set_tecTargetTemp(int port, const VZValue* value) {
    VZ_TRY(put16(port, kTargetTemp, static_cast<uint32_t>(degrees_to_code(value->value.f))));
    return kChanged;
}

StatusCode quorv_get_tecDacPidRamp(int port, VZValue* value) {
    return give16(port, kPidRamp, value);
}

StatusCode quorv_set_tecDacPidRamp(int port, const VZValue* value) {
    VZ_TRY(put16(port, kPidRamp, static_cast<uint32_t>(value->value.i)));
    return kChanged;
}

StatusCode quorv_get_tecDacPidRampVolt(int port, VZValue* value) {
    uint32_t code = 0;
    VZ_TRY(get16(port, kPidRamp, &code));
    // Full scale is 2500 at code 4095. Multiplying before dividing keeps the precision, and a
    // 16-bit code times 2500 fits in 32 bits.
    value->value.i = static_cast<int32_t>(code * 2500 / 4095);
    return 0;
}

StatusCode quorv_set_tecDacPidRampVolt(int port, const VZValue* value) {
    // Both directions truncate, so a value may read back one lower: 1200 becomes code 1965, which
    // reads as 1199, while 1500 becomes 2457 and reads as 1500 again.
    VZ_TRY(put16(port, kPidRamp, static_cast<uint32_t>(value->value.i) * 4095 / 2500));
    return kChanged;
}

// Makes a getter and setter pair over a field of the plug-in globals. The port is ignored, so the
// ports share one value, and nothing is sent to the camera: the values count only when the
// preparation or the measurement run uses them.
#define VZ_TEC_SETTING(name, field)                                                                \
    StatusCode quorv_get_##name(int, VZValue* value) {                                             \
        value->value.i = g.field;                                                                  \
        return 0;                                                                                  \
    }                                                                                              \
    StatusCode quorv_set_##name(int, const VZValue* value) {                                       \
        g.field = value->value.i;                                                                  \
        return kChanged;                                                                           \
    }
VZ_TEC_SETTING(tecLevel0, tec_level0)
VZ_TEC_SETTING(tecLevel1, tec_level1)
VZ_TEC_SETTING(tecMeasureTime, measure_time)
VZ_TEC_SETTING(tecSamplePeriod, sample_period)
#undef VZ_TEC_SETTING

// ---- Readings and averages

StatusCode quorv_get_tecDcCurrentMonitorVoltRaw(int port, VZValue* value) {
    VZ_TRY(give16(port, kCurrentMonitor, value));
    // Kept for the current getter below, which does no register read of its own.
    g.dc_current_monitor = value->value.i;
    return 0;
}

StatusCode quorv_get_tecDcCurrentMonitorRaw(int, VZValue* value) {
    // Converts the last monitor reading, whichever port it came from. 1500 is zero current and
    // 0.272 the step per unit: 1772 gives 1000. Before the first reading the initial 1500 gives 0.
    value->value.f = static_cast<float>((g.dc_current_monitor - 1500) / 0.272);
    return 0;
}

// Takes kSamples rounds of four readings and leaves running averages in the globals, where the
// getters below and the measurement run pick them up. A failed read returns at once: the averages
// then hold the rounds completed so far, or 0 if the first round failed.
StatusCode quorv_set_tecUpdate(int port, const VZValue*) {
    g.avg_current = g.avg_temp_snake = g.tec_current_temp_avg = 0;
    g.avg_current_amp = 0;
    for (int i = 0; i < kSamples; ++i) {
        int32_t mv = 0, snake = 0, current = 0;
        float ma = 0;
        // The voltage must be read before the current, which is computed from the voltage reading
        // kept in the globals.
        VZ_TRY(read_int(port, g_t_tec_dc_current_monitor_volt_raw, &mv));
        VZ_TRY(read_float(port, g_t_tec_dc_current_monitor_raw, &ma));
        VZ_TRY(read_int(port, g_t_tec_sensor_temp_raw_dec, &snake));
        VZ_TRY(read_int(port, g_t_tec_current_temp, &current));
        // The first round seeds the averages; starting from the zeros would pull them down.
        if (i == 0) {
            g.avg_current = mv;
            g.avg_current_amp = ma;
            g.avg_temp_snake = snake;
            g.tec_current_temp_avg = current;
        } else {
            // Each round halves the weight of the earlier ones, so this is no plain mean: 100,
            // 200, 200 gives 100, 150, 175. The shift drops the half, so 100 and 101 average to
            // 100.
            g.avg_current = (g.avg_current + mv) >> 1;
            g.avg_current_amp = (g.avg_current_amp + ma) / 2;
            g.avg_temp_snake = (g.avg_temp_snake + snake) >> 1;
            g.tec_current_temp_avg = (g.tec_current_temp_avg + current) >> 1;
        }
    }
    return kChanged;
}

StatusCode quorv_get_tecAdcDCCurrentMonitorAvg(int, VZValue* value) {
    value->value.i = g.avg_current;
    return 0;
}
StatusCode quorv_get_tecDcCurrentMonitor(int, VZValue* value) {
    value->value.f = g.avg_current_amp;
    return 0;
}
StatusCode quorv_get_tecSensorTempDec(int, VZValue* value) {
    value->value.i = g.avg_temp_snake;
    return 0;
}
StatusCode quorv_get_tecSensorTemp(int, VZValue* value) {
    value->value.f = code_to_degrees(g.avg_temp_snake);
    return 0;
}
StatusCode quorv_get_tecCurrentTempAvg(int, VZValue* value) {
    value->value.i = g.tec_current_temp_avg;
    return 0;
}
StatusCode quorv_get_tecCurrentTempAvgDegrees(int, VZValue* value) {
    value->value.f = code_to_degrees(g.tec_current_temp_avg);
    return 0;
}

// ---- Preparation and measurement run

StatusCode quorv_set_tecPrepare(int port, const VZValue*) {
    // The steps run in this order and the first failure returns, leaving the earlier writes in
    // force. The ramp comes last, at the first level; the measurement run later moves it to the
    // second.
    VZ_TRY(write_bool(port, g_t_tec_en5_v, 1));
    VZ_TRY(write_bool(port, g_t_tec_enable, 1));
    VZ_TRY(write_bool(port, g_t_tec_en_loop_msr, 1));
    VZ_TRY(write_bool(port, g_t_tec_switch_loop_msr, 1));
    VZ_TRY(write_int(port, g_t_tec_target_temp_dec, kPrepareTarget));
    VZ_TRY(write_int(port, g_t_tec_dacpid_ramp_volt, g.tec_level0));
    return kChanged;
}

// The rows go to the atomic writer's temporary file beside "TECMeasures.csv", put in its place
// when the run ends, so a reader never sees half a file and rows of a run that failed part way
// are kept. A sample that fails does not stop the run; its first failure is the result.
StatusCode quorv_set_tecStartMeasure(int port, const VZValue*) {
    // Seconds times 1000 over the period: the defaults 10 and 200 give 50 rows. A period of 0 or
    // less counts as 1, which avoids a division by zero. With 0 rows the file holds only its
    // header.
    const auto n = static_cast<uint32_t>(g.measure_time) * 1000u /
                   static_cast<uint32_t>(g.sample_period > 0 ? g.sample_period : 1);
    // The wait after each row is the period less 200: a period of 500 waits 300 ms, while 200 or
    // less does not wait.
    const int32_t pause = g.sample_period - 200;
    const std::filesystem::path folder = measurement_folder();
    std::error_code ec;
    // The error code overload does not throw, and its result is not examined; what decides is
    // whether the file opens.
    std::filesystem::create_directories(folder, ec);
    std::unique_ptr<platform::FileReplacement> pending;
    std::FILE* file = nullptr;
    try {
        pending = std::make_unique<platform::FileReplacement>(folder / "TECMeasures.csv");
        // The stream gets its own duplicate because fclose closes the descriptor it holds, while
        // `pending` still needs its own for the commit.
        const int fd = ::dup(pending->fd());
        file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!file && fd >= 0)
            ::close(fd);
    } catch (const platform::AtomicWriteError&) {
    }
    if (!file)
        return kNoFile;
    // Tells spreadsheet programs that the comma is the separator, whatever the locale.
    std::fputs("sep=,\r\n", file);
    std::fputs("DC_Current_Monitor_mV,DC_Current_Monitor_mA,Temp_Snake_G5,Temp_Snake_G5_Deg,"
               "Current_Temp,Current_Temp_Deg,Index\r\n",
               file);
    StatusCode first_error = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Success is the positive kChanged, so only negative results count as failures. The row is
        // written either way, with whatever averages the update left.
        const StatusCode s = call_setter(port, set_tecUpdate, VZ_COMMAND, 0);
        if (s < 0 && first_error == 0)
            first_error = s;
        std::fprintf(file, "%ld,%.2f,%ld,%.2f,%ld,%.2f,%d\r\n", static_cast<long>(g.avg_current),
                     static_cast<double>(g.avg_current_amp), static_cast<long>(g.avg_temp_snake),
                     static_cast<double>(code_to_degrees(g.avg_temp_snake)),
                     static_cast<long>(g.tec_current_temp_avg),
                     static_cast<double>(code_to_degrees(g.tec_current_temp_avg)),
                     static_cast<int>(i));
        if (pause > 0)
            vzWait_ms(pause);
        // The ramp moves to the second level once, after the row with index n / 10: with 50 rows
        // after index 5, with fewer than 10 after the first row. If that write fails the run ends,
        // but the rows so far are still put in place.
        if (i == n / 10) {
            const StatusCode r = write_int(port, g_t_tec_dacpid_ramp_volt, g.tec_level1);
            if (r < 0) {
                first_error = r;
                break;
            }
        }
    }
    // Closing flushes the buffered rows, so a full disk may show only here. It must come before
    // the commit, or an incomplete file could replace the old one.
    if (std::fclose(file) != 0)
        return kNoFile; // the unfinished file goes with `pending`
    try {
        pending->commit();
    } catch (const platform::AtomicWriteError&) {
        return kNoFile;
    }
    return first_error < 0 ? first_error : kChanged;
}

StatusCode quorv_get_powerdownEnable(int port, VZValue* value) {
    uint32_t flags = 0;
    VZ_TRY(get16(port, kFlags, &flags));
    value->value.i = (flags >> 1) & 1;
    return 0;
}

// The power-down state is the camera's own; the setter only makes the client re-read it.
StatusCode quorv_set_powerdownEnable(int, const VZValue*) {
    return kChanged;
}
