// Pixel types' bits per pixel and names.
#include "vazi/pixel_type.h"

// A plain switch turns a pixel type into its name, with no table or shared state behind it.
PvString PvPixelTypeName(PvPixelType type) {
    switch (type) {
    case PvPixelMono8:
        return "Mono8";
    case PvPixelMono10:
        return "Mono10";
    case PvPixelMono10Packed:
        return "Mono10Packed";
    case PvPixelMono12:
        return "Mono12";
    case PvPixelMono12Packed:
        return "Mono12Packed";
    case PvPixelMono14:
        return "Mono14";
    case PvPixelMono16:
        return "Mono16";
    case PvPixelMono10p:
        return "Mono10p";
    case PvPixelMono12p:
        return "Mono12p";
    case PvPixelBayerGR8:
        return "BayerGR8";
    case PvPixelBayerRG8:
        return "BayerRG8";
    case PvPixelBayerGB8:
        return "BayerGB8";
    case PvPixelBayerBG8:
        return "BayerBG8";
    case PvPixelRGB8:
        return "RGB8";
    case PvPixelBGR8:
        return "BGR8";
    case PvPixelRGBa8:
        return "RGBa8";
    case PvPixelBGRa8:
        return "BGRa8";
    // A type without a case gets this text, not an error or an empty string. The default also
    // keeps compilers from warning about an unlisted enumerator, so a new type needs its case
    // added by hand.
    default:
        return "Unknown";
    }
}
