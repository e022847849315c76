// Pixel-format names, bits and sizes of the device layer. Stateless; any thread.
#pragma once

#include "platform/export.h"
#include "vzcCameraLib/vzcCameraLib.h"

#include <cstdint>

class VZ_EXPORT VZImageTypes {
public:
    VZImageTypes() = default;
    ~VZImageTypes() = default;
    VZImageTypes& operator=(const VZImageTypes&) = default;

    // Every whitespace character is removed first; names are compared exactly.
    static vzPixelType GetPixelType(const char* name);
    // 8, 10, 12 or 16; -1 for other codes.
    static std::int32_t GetNumBits(vzPixelType type);
    static bool IsColorPixelType(vzPixelType type);
    // Bytes of a width x height image, in integers; 0 for images of 4 GiB or more.
    static std::uint32_t CalculateImageSize(vzPixelType type, std::uint32_t width,
                                            std::uint32_t height);
};
