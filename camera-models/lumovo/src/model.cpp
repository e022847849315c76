// The Lumovo model where it differs from the E generation: the open with its clocks and read-out
// values by pixel clock and taps, the board and factory resets, the frame time, the window,
// region and decimation setters that stop the pipeline around a sensor window change, and the
// interface text.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "lumovo/handlers.h"
#include "lumovo/lumovo.h"
#include "models/access.h"
#include "models/poll.h"

using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr uint32_t kCommandRegister = 0x800;
constexpr uint8_t kFactoryReset = 253;
// The frame counter runs 34 exposure-clock cycles longer than it is set to.
constexpr int32_t kFrameExtraCycles = 34;

egen::ReadoutCycles readout_for(float pixel_clock, int32_t taps) {
    if (pixel_clock == 80000000.0f)
        return {16000, 15990, 3000, 16, 2048};
    if (pixel_clock == 40000000.0f && taps == 2)
        return {8000, 7990, 1500, 16, 2048};
    return {4000, 3990, 2000, 128, 2048};
}

StatusCode write_command(int port, uint8_t code) {
    return vzWrite(port, kCommandRegister, &code, 1);
}

// Stops the pipeline (when it runs) around a change of the sensor window, then brings the
// pipeline's window in step and starts the pipeline again.
template <class Work>
StatusCode with_pipeline_stopped(int port, Work work, bool columns, bool rows) {
    int32_t on = 0;
    VZ_TRY(read_value(port, get_lmEnable, &on));
    if (on == 1)
        VZ_TRY(call_setter(port, set_lmEnable, VZ_BOOL, 0));
    const StatusCode result = work();
    VZ_TRY(result);
    if (columns)
        VZ_TRY(set_LM_ROI_X(port));
    if (rows)
        VZ_TRY(set_LM_ROI_Y(port));
    if (on == 1)
        VZ_TRY(call_setter(port, set_lmEnable, VZ_BOOL, 1));
    return result;
}

} // namespace

egen::ImageOffsets lumovo::image;

StatusCode lumovo_board_init(int port) {
    VZ_TRY(resetCachedValues(port));
    VZValue clock{};
    VZ_TRY(get_pixelclock(port, &clock));
    const int32_t pixel = clock.value.i;
    int32_t taps = 0;
    VZ_TRY(read_int(port, g_t_h_interfacetaps, &taps));
    // Every line divides by the taps: a camera that reports none cannot be used.
    if (taps <= 0)
        return camera::status::kInvalidRange;
    const auto pixel_clock = static_cast<float>(pixel);
    const float counting = taps == 2 ? pixel_clock / 2.0f : pixel_clock;
    VZ_TRY(egen::store_clocks(port, pixel, counting, taps));
    egen::readout = readout_for(pixel_clock, taps);
    return init(port);
}

// The factory settings of the camera, then those of every pipeline slot.
StatusCode lumovo_set_factory_reset(int port, const VZValue*) {
    VZ_TRY(call_setter(port, set_mroiEnable, VZ_BOOL, 0));
    VZ_TRY(write_command(port, kFactoryReset));
    VZ_TRY(wait_for_camera(port));
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(init(port));
    VZValue none{};
    VZ_TRY(set_lmInit(port, &none));
    return camera::status::kAllReset;
}

StatusCode lumovo_set_frametime(int port, const VZValue* value) {
    const float clock = egen::exposure_clock(port);
    float t = value->value.f - kFrameExtraCycles / clock * 1000.0f;
    float ro = 0.0f, e = 0.0f;
    int32_t interleave = 0;
    VZ_TRY(calc_ro_time(port, &ro));
    VZ_TRY(read_value(port, get_exptime, &e));
    VZ_TRY(read_value(port, get_triggerInterleave, &interleave));
    const float least = interleave ? ro : e + ro;
    if (least > t) {
        t = least;
        writable(value)->value.f = least;
    }
    VZ_TRY(write_int(port, g_t_frame_cycles, static_cast<int32_t>(clock * t / 1000.0f + 0.5f)));
    return kChanged;
}

// Free running: the rate of the constant frame time, or of the read-out (with the exposure when
// the exposure does not overlap it).
StatusCode lumovo_get_framerate(int port, VZValue* value) {
    return k5::frame_rate_text(port, value, egen::readout_frame_rate);
}

#define LUMOVO_WINDOW_SETTER(name, columns, rows)                                                  \
    StatusCode lumovo_##name(int port, const VZValue* value) {                                     \
        return with_pipeline_stopped(                                                              \
            port, [&] { return egen_##name(port, value); }, columns, rows);                        \
    }
LUMOVO_WINDOW_SETTER(set_windowX, true, false)
LUMOVO_WINDOW_SETTER(set_windowW, true, false)
LUMOVO_WINDOW_SETTER(set_windowY, false, true)
LUMOVO_WINDOW_SETTER(set_windowH, false, true)
LUMOVO_WINDOW_SETTER(set_windowMax, true, true)
LUMOVO_WINDOW_SETTER(set_mroiEnable, false, true)
LUMOVO_WINDOW_SETTER(set_decimationY, false, true)
#undef LUMOVO_WINDOW_SETTER

StatusCode lumovo_get_infoInterface(int, VZValue* value) {
    set_inactive(g_t_info_interface, true);
    return k5::give_text("CameraLink Base", value);
}
