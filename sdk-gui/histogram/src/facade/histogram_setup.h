// What the histogram facade makes of a pixel format: the bins it needs and how a raw image of
// that format is brought into a form the window counts.
#pragma once

#include "vzcCameraLib/vzcCameraLib.h"

#include <cstdint>

struct BinSetup {
    bool valid = false; // false: the format has no bit count, nothing can be counted
    bool colour = false;
    std::uint32_t binCount = 0;
    std::uint16_t bytesPerSample = 0;
};
BinSetup binSetupFor(vzPixelType type);

// Steps of the raw path: an unpacking target and/or a debayering target; neither with
// `handled` set: the image is counted as it is.
struct RawPlan {
    bool handled = false;
    vzPixelType unpackTo = vzPixelUnknown;
    vzPixelType colourTo = vzPixelUnknown;
};
RawPlan rawPlanFor(vzPixelType type);
