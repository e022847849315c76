// The image-burst memory: switched on, the camera calibrates it and the sensor runs at 16 taps
// with the least blanking; the images it holds at the current image size, and the range it sends
// afterwards.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "models/access.h"
#include "models/exposure.h"
#include "models/poll.h"
#include "registers.h"

using namespace models;
using namespace g6h3;
using camera::status::kAffectedOther;

namespace {

constexpr uint32_t kBurstEnable = 0x3E0, kBurstStatus = 0x3E2, kFirstImageAddress = 0x3E4;
constexpr uint32_t kSendStart = 0x3E8, kSendWidth = 0x3EA, kSendHeight = 0x3EC;
constexpr uint32_t kFirstImage = 0x882;
constexpr int32_t kSixteenTaps = 0, kTwoTaps = 3;
constexpr uint32_t kBurstMemory = 0x10000000; // pixels the image-burst memory holds

} // namespace

StatusCode g6h3::interface_frame(int port, int32_t* w, int32_t* h) {
    int32_t combine = 0;
    VZ_TRY(read_value(port, get_windowWInterface, w));
    VZ_TRY(read_value(port, get_windowHInterface, h));
    VZ_TRY(read_value(port, get_frameCombineEnable, &combine));
    if (combine) {
        int32_t frames = 1;
        VZ_TRY(read_value(port, get_frameCombineNrOfFrames, &frames));
        *h = frames > 0 ? *h / frames : *h;
    }
    return 0;
}

StatusCode g6h3::image_size(int port, uint32_t* pixels) {
    int32_t w = 0, h = 0;
    VZ_TRY(interface_frame(port, &w, &h));
    *pixels = static_cast<uint32_t>(w) * static_cast<uint32_t>(h);
    return 0;
}

StatusCode g6h3_get_imageburstEnable(int port, VZValue* value) {
    int32_t b = 0;
    VZ_TRY(read_bytes(port, kBurstEnable, 1, &b));
    value->value.i = b & 1;
    return 0;
}

// An image of no pixels (a binned height of 0) fits no number of times: 0, not a division by 0.
StatusCode g6h3_get_imageburstNrOfImagesMax(int port, VZValue* value) {
    uint32_t pixels = 0;
    VZ_TRY(image_size(port, &pixels));
    value->value.i = pixels ? static_cast<int32_t>(kBurstMemory / pixels) : 0;
    return 0;
}

StatusCode g6h3_get_imageburstFirstImageNr(int port, VZValue* value) {
    return read_bytes(port, kFirstImage, 2, &value->value.i);
}

// The first image to send must lie within the memory at the current image size.
StatusCode g6h3_set_imageburstFirstImageNr(int port, const VZValue* value) {
    uint32_t pixels = 0;
    VZ_TRY(image_size(port, &pixels));
    auto first = static_cast<uint32_t>(value->value.i);
    if (static_cast<uint64_t>(first) * pixels > kBurstMemory) {
        first = kBurstMemory / pixels;
        writable(value)->value.i = static_cast<int32_t>(first);
    }
    VZ_TRY(write_bytes(port, kFirstImage, 2, static_cast<int32_t>(first)));
    const uint32_t address = first > 0 ? (first - 1) * pixels : 0;
    VZ_TRY(write_bytes(port, kFirstImageAddress, 4, static_cast<int32_t>(address)));
    return kAffectedOther;
}

// The camera calibrates its memory when the image burst goes on; a memory that never gets ready
// ends the wait with -1019.
StatusCode g6h3_set_imageburstEnable(int port, const VZValue* value) {
    const int32_t on = value->value.i & 1;
    VZ_TRY(lock_update_register(port));
    VZ_TRY(write_bytes(port, kBurstEnable, 1, on));
    int32_t w = 0;
    if (on) {
        VZ_TRY(poll_until(kCommandBoundMs, 1, [&]() -> StatusCode {
            int32_t status = 0;
            VZ_TRY(read_bytes(port, kBurstStatus, 1, &status));
            return status & 1;
        }));
        VZ_TRY(call_setter(port, set_sensorTaps, VZ_MODE, kSixteenTaps));
        VZ_TRY(read_value(port, get_windowW, &w));
        VZ_TRY(apply_row_timing(port, w, w, true));
    } else {
        VZ_TRY(call_setter(port, set_sensorTaps, VZ_MODE, kTwoTaps));
        VZ_TRY(read_value(port, get_windowW, &w));
        VZ_TRY(call_setter(port, set_windowW, VZ_INT, w));
        int32_t elements = 0, config = 0;
        VZ_TRY(read_value(port, get_roiElementsEnable, &elements));
        VZ_TRY(read_value(port, get_roiElementsEnCFGMode, &config));
        if (elements && !config)
            VZ_TRY(roiElements_updateTiming(port));
    }
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

// Sends images from the memory at the current interface size, from the first image on.
StatusCode g6h3_set_imageburstStartReadMemory(int port, const VZValue*) {
    int32_t w = 0, h = 0;
    VZ_TRY(interface_frame(port, &w, &h));
    VZ_TRY(write_bytes(port, kSendWidth, 2, w));
    VZ_TRY(write_bytes(port, kSendHeight, 2, h));
    VZValue first{};
    VZ_TRY(get_imageburstFirstImageNr(port, &first));
    VZ_TRY(set_imageburstFirstImageNr(port, &first));
    VZ_TRY(write_bytes(port, kSendStart, 1, 1));
    return kAffectedOther;
}

// The client reads the status flags again (the command's event children).
StatusCode g6h3_set_imageburstStatusUpdate(int, const VZValue*) {
    return kAffectedOther;
}
