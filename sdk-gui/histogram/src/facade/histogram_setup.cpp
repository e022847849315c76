// The bins a pixel format needs, and the plan that brings a raw image of that format into
// countable samples.
#include "histogram_setup.h"

#include "VZDeviceManager/VZImageTypes.h"

// Maps a pixel format to the bins its samples need and to the conversions a raw image goes through
// before counting. The two functions are independent and keep no state: the facade uses the first
// to size its bin arrays and the second to drive its conversion steps, and it hands over an image
// only when both accept the format.
BinSetup binSetupFor(vzPixelType type) {
    BinSetup s;
    const std::int32_t bits = VZImageTypes::GetNumBits(type);
    if (bits <= 0 || bits > 16)
        return s;
    s.valid = true;
    s.colour = VZImageTypes::IsColorPixelType(type);
    // One bin for each possible value: 8 bits give 256 bins, 12 bits 4096, and the limit of 16
    // above caps the array at 65536.
    s.binCount = 1u << bits;
    // Rounded up to whole bytes: 8 bits give 15 / 8 = 1, 10 bits give 17 / 8 = 2.
    s.bytesPerSample = static_cast<std::uint16_t>((bits + 7) / 8);
    return s;
}

RawPlan rawPlanFor(vzPixelType type) {
    RawPlan p;
    p.handled = true;
    switch (type) {
    case vzPixelMono8:
    case vzPixelMono10:
    case vzPixelMono12:
    case vzPixelMono16:
        break;
    case vzPixelMono10p:
    case vzPixelMono10Packed:
        p.unpackTo = vzPixelMono10;
        break;
    case vzPixelMono12p:
    case vzPixelMono12Packed:
        p.unpackTo = vzPixelMono12;
        break;
    case vzPixelBayerRG8:
    case vzPixelBayerGB8:
        p.colourTo = vzPixelRGB8;
        break;
    case vzPixelBayerRG10:
    case vzPixelBayerGB10:
        p.colourTo = vzPixelRGB10;
        break;
    case vzPixelBayerRG12:
    case vzPixelBayerGB12:
        p.colourTo = vzPixelRGB12;
        break;
    // Packed Bayer needs both steps; the debayering then starts from the unpacked image.
    case vzPixelBayerRG10Packed:
        p.unpackTo = vzPixelBayerRG10;
        p.colourTo = vzPixelRGB10;
        break;
    case vzPixelBayerGB10Packed:
        p.unpackTo = vzPixelBayerGB10;
        p.colourTo = vzPixelRGB10;
        break;
    case vzPixelBayerRG12Packed:
        p.unpackTo = vzPixelBayerRG12;
        p.colourTo = vzPixelRGB12;
        break;
    case vzPixelBayerGB12Packed:
        p.unpackTo = vzPixelBayerGB12;
        p.colourTo = vzPixelRGB12;
        break;
    default:
        p.handled = false;
        break;
    }
    return p;
}
