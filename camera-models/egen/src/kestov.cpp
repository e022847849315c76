// The high-window handler set (Kestov-N7-g8, -g5): initialisation, the trigger rule and the
// resets; the exposure with its clear, transfer, reset and interleave cycles and no frame timing;
// the window by fixed mode or, on later firmware, free; the data resolution, the trigger
// inversion and the strobe pulse, which later firmware alone offers.
#include "egen/kestov.h"
#include "camera/status_codes.h"
#include "egen/egen.h"
#include "egen/kestov_handlers.h"
#include "egen/tokens.h"
#include "k5/handlers.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/exposure.h"
#include "models/interleave_timing.h"

#include <algorithm>
#include <iterator>

using namespace models;
using egen_kv::with_free_window;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr StatusCode kUnknown = camera::status::kUnknownProperty;
constexpr uint8_t kReset = 255;
constexpr uint8_t kFactoryReset = 253;
// The last firmware generation with the fixed window modes.
constexpr int32_t kFixedWindowMajor = 2;

// The fixed window modes: width and height.
constexpr struct {
    int32_t w, h;
} kWindowModes[] = {{1024, 1024}, {1024, 512}, {1024, 256}, {512, 512}};

// The same, for the handlers that only the fixed-mode firmware offers.
StatusCode fixed_modes(int port, bool* fixed, VZValue* value) {
    bool free = false;
    VZ_TRY(egen_kv::has_free_window(port, &free));
    *fixed = !free;
    if (free && value)
        value->value.i = 0;
    return 0;
}

StatusCode reapply(int port, float exposure) {
    return call_setter(port, set_exptime, exposure);
}

} // namespace

StatusCode egen_kv::has_free_window(int port, bool* free) {
    int32_t major = 0;
    VZ_TRY(read_int(port, g_t_uc_revision_major, &major));
    *free = major > kFixedWindowMajor;
    return 0;
}

// ---- Lifecycle, rules and resets

// The correction steps start again; nothing else is touched.
StatusCode egen_kv_init(int port) {
    VZ_TRY(egen::clear_correction_progress(port));
    set_inactive(g_t_average_value, true);
    VZ_TRY(update_correction_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    return 0;
}

StatusCode egen_kv_update_trigger_widgets(int port) {
    int32_t source = 0;
    VZ_TRY(read_int(port, g_t_trigger_source_aux, &source));
    set_inactive(g_t_trigger_invert, source == 0);
    return 0;
}

StatusCode egen_kv_set_reset(int port, const VZValue*) {
    return egen::restart_after(port, kReset);
}

StatusCode egen_kv_set_factory_reset(int port, const VZValue*) {
    return egen::restart_after(port, kFactoryReset);
}

// ---- Exposure and interleave

// Past the longest time the exposure is cut (the caller sees it); the counters follow it.
StatusCode egen_kv_set_exptime(int port, const VZValue* value) {
    float ms = value->value.f;
    if (ms > k5::maxFloat24BitReg) {
        ms = k5::maxFloat24BitReg;
        writable(value)->value.f = ms;
    }
    int32_t interleave = 0;
    VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &interleave));
    VZ_TRY(egen::write_exposure_counters(port, egen::ms_to_cycles(port, ms), interleave != 0));
    if (!interleave)
        VZ_TRY(write_int(port, g_t_reset_cycles,
                         static_cast<int32_t>(egen::readout.reset_noninterleave)));
    return kChanged;
}

// The read-out the next exposure waits for: the free window's, or the fixed mode's.
StatusCode egen_kv_set_interleaveTiming(int port) {
    bool free = false;
    int32_t w = 0, h = 0;
    VZ_TRY(egen_kv::has_free_window(port, &free));
    if (free) {
        VZ_TRY(read_value(port, get_windowW, &w));
        VZ_TRY(read_value(port, get_windowH, &h));
    } else {
        int32_t mode = 0;
        VZ_TRY(read_int(port, g_t_window_mode_aux, &mode));
        if (mode < 0 || mode >= static_cast<int32_t>(std::size(kWindowModes)))
            return camera::status::kInvalidRange;
        w = kWindowModes[mode].w;
        h = kWindowModes[mode].h;
    }
    return write_interleave_cycles(port, h, w);
}

StatusCode egen_kv_set_triggerInterleave(int port, const VZValue* value) {
    float exposure = 0.0f;
    VZ_TRY(read_value(port, get_exptime, &exposure));
    VZ_TRY(write_bool(port, g_t_trigger_interleave_aux, value->value.i));
    VZ_TRY(reapply(port, exposure));
    return 0;
}

// ---- Window

StatusCode egen_kv_get_windowMode(int port, VZValue* value) {
    bool fixed = false;
    VZ_TRY(fixed_modes(port, &fixed, value));
    if (!fixed)
        return kUnknown;
    return vzDevice_GetProperty(port, g_t_window_mode_aux, value);
}

StatusCode egen_kv_set_windowMode(int port, const VZValue* value) {
    bool fixed = false;
    VZ_TRY(fixed_modes(port, &fixed, nullptr));
    if (!fixed)
        return kUnknown;
    float exposure = 0.0f;
    VZ_TRY(read_value(port, get_exptime, &exposure));
    VZ_TRY(write_value(port, g_t_window_mode_aux, VZ_INT, value->value.i));
    VZ_TRY(reapply(port, exposure));
    return 0;
}

StatusCode egen_kv_get_windowX(int port, VZValue* value) {
    return with_free_window(port, k5_get_windowX, value);
}

StatusCode egen_kv_get_windowY(int port, VZValue* value) {
    return with_free_window(port, k5_get_windowY, value);
}

StatusCode egen_kv_get_windowW(int port, VZValue* value) {
    return with_free_window(port, k5_get_windowW, value);
}

StatusCode egen_kv_get_windowH(int port, VZValue* value) {
    return with_free_window(port, k5_get_windowH, value);
}

StatusCode egen_kv_get_windowMax(int port, VZValue* value) {
    return with_free_window(port, k5_get_windowMax, value);
}

StatusCode egen_kv_set_windowX(int port, const VZValue* value) {
    return with_free_window(port, egen_set_windowX, value);
}

StatusCode egen_kv_set_windowY(int port, const VZValue* value) {
    return with_free_window(port, egen_set_windowY, value);
}

StatusCode egen_kv_set_windowW(int port, const VZValue* value) {
    return with_free_window(port, egen_set_windowW, value);
}

StatusCode egen_kv_set_windowH(int port, const VZValue* value) {
    return with_free_window(port, egen_set_windowH, value);
}

StatusCode egen_kv_set_windowMax(int port, const VZValue* value) {
    return with_free_window(port, egen_set_windowMax, value);
}

// ---- Data resolution, trigger and strobe

// The camera counts from 12 bits, which the property does not offer.
StatusCode egen_kv_get_dataResolution(int port, VZValue* value) {
    VZ_TRY(read_int(port, g_t_data_resolution_aux, &value->value.i));
    value->value.i -= 1;
    return 0;
}

StatusCode egen_kv_set_dataResolution(int port, const VZValue* value) {
    return write_mode(port, g_t_data_resolution_aux, value->value.i + 1);
}

StatusCode egen_kv_set_triggerSource(int port, const VZValue* value) {
    VZ_TRY(write_mode(port, g_t_trigger_source_aux, value->value.i));
    bool free = false;
    VZ_TRY(egen_kv::has_free_window(port, &free));
    if (!free)
        return 0;
    VZ_TRY(update_trigger_widgets(port));
    return kChanged;
}

StatusCode egen_kv_get_triggerInvert(int port, VZValue* value) {
    return with_free_window(
        port, [](int p, VZValue* v) { return vzDevice_GetProperty(p, g_t_trigger_invert_aux, v); },
        value);
}

StatusCode egen_kv_set_triggerInvert(int port, const VZValue* value) {
    return with_free_window(
        port,
        [](int p, const VZValue* v) -> StatusCode {
            VZ_TRY(write_bool(p, g_t_trigger_invert_aux, v->value.i));
            return 0;
        },
        value);
}

// The pulse counts the pixel clock.
StatusCode egen_kv_get_strobePulse(int port, VZValue* value) {
    return with_free_window(
        port,
        [](int p, VZValue* v) -> StatusCode {
            int32_t cycles = 0;
            VZ_TRY(read_int(p, g_t_strobe_pulse_width_cycles, &cycles));
            v->value.f =
                static_cast<float>(cycles / static_cast<double>(egen::pixel_clock(p)) * 1000.0);
            return 0;
        },
        value);
}

StatusCode egen_kv_set_strobePulse(int port, const VZValue* value) {
    return with_free_window(
        port,
        [](int p, const VZValue* v) -> StatusCode {
            const double cycles = v->value.f * static_cast<double>(egen::pixel_clock(p)) / 1000.0;
            VZ_TRY(write_int(p, g_t_strobe_pulse_width_cycles, static_cast<int32_t>(cycles + 0.5)));
            return kChanged;
        },
        value);
}
