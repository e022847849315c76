// Binning factors and the image-burst memory's image count, both read from the camera.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "models/access.h"
#include "registers.h"

using namespace models;
using namespace g6h3;

namespace {

constexpr uint32_t kBinningX = 0x241, kBinningY = 0x242, kBurstEnable = 0x3E0;
constexpr uint32_t kBurstMemory = 0x10000000; // pixels the image-burst memory holds

} // namespace

StatusCode g6h3::image_size(int port, uint32_t* pixels) {
    int32_t w = 0, h = 0, combine = 0;
    VZ_TRY(read_value(port, get_windowWInterface, &w));
    VZ_TRY(read_value(port, get_windowHInterface, &h));
    VZ_TRY(read_value(port, get_frameCombineEnable, &combine));
    if (combine) {
        int32_t frames = 1;
        VZ_TRY(read_value(port, get_frameCombineNrOfFrames, &frames));
        h = frames > 0 ? h / frames : h;
    }
    *pixels = static_cast<uint32_t>(w) * static_cast<uint32_t>(h);
    return 0;
}

StatusCode g6h3_get_binningX(int port, VZValue* value) {
    return read_bytes(port, kBinningX, 1, &value->value.i);
}

StatusCode g6h3_get_binningY(int port, VZValue* value) {
    return read_bytes(port, kBinningY, 1, &value->value.i);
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
