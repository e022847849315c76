// Pixel types: the GenICam pixel-format codes. Bits 16..23 of a code give its bits per pixel.
#pragma once

#include "platform/export.h"
#include "vazi/result.h"

#include <cstdint>

using PvPixelType = std::uint32_t;
inline constexpr PvPixelType PvPixelUndefined = 0;
inline constexpr PvPixelType PvPixelMono8 = 0x01080001;
inline constexpr PvPixelType PvPixelMono10 = 0x01100003;
inline constexpr PvPixelType PvPixelMono10Packed = 0x010C0004;
inline constexpr PvPixelType PvPixelMono12 = 0x01100005;
inline constexpr PvPixelType PvPixelMono12Packed = 0x010C0006;
inline constexpr PvPixelType PvPixelMono14 = 0x01100025;
inline constexpr PvPixelType PvPixelMono16 = 0x01100007;
inline constexpr PvPixelType PvPixelMono10p = 0x010A0046;
inline constexpr PvPixelType PvPixelMono12p = 0x010C0047;
inline constexpr PvPixelType PvPixelBayerGR8 = 0x01080008;
inline constexpr PvPixelType PvPixelBayerRG8 = 0x01080009;
inline constexpr PvPixelType PvPixelBayerGB8 = 0x0108000A;
inline constexpr PvPixelType PvPixelBayerBG8 = 0x0108000B;
inline constexpr PvPixelType PvPixelRGB8 = 0x02180014;
inline constexpr PvPixelType PvPixelBGR8 = 0x02180015;
inline constexpr PvPixelType PvPixelRGBa8 = 0x02200016;
inline constexpr PvPixelType PvPixelBGRa8 = 0x02200017;

// The bits one pixel takes (packed formats included).
inline std::uint32_t PvGetPixelBitCount(PvPixelType type) {
    return (type >> 16) & 0xFF;
}

// The format's name ("Mono8"), "Unknown" for a code outside the list above.
VZ_EXPORT PvString PvPixelTypeName(PvPixelType type);
