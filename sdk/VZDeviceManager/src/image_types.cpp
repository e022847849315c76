// The pixel-format table of the device layer.
#include "VZDeviceManager/VZImageTypes.h"

#include <cctype>
#include <cmath>
#include <string>

namespace {

// Maps pixel-format names to codes, depths and colour flags through one table, and works out image
// sizes. Lookups scan the table by name or, through row_of, by code; a format without a row gives
// vzPixelUnknown, -1 or false. The device looks up the camera's format here when a run starts, and
// the answer steers how frames are fetched and converted. CalculateImageSize takes its pixel size
// from the library instead.
struct PixelRow {
    const char* name; // null: a conversion target without a name
    vzPixelType code;
    std::int32_t bits;
    bool colour;
};

// A new format needs a row here and, unless it is shown as it comes like Mono8, a case in
// convertImage.
constexpr PixelRow kPixels[] = {
    {"Mono8", vzPixelMono8, 8, false},
    {"Mono10", vzPixelMono10, 10, false},
    {"Mono10p", vzPixelMono10p, 10, false},
    {"Mono10Packed", vzPixelMono10Packed, 10, false},
    {"Mono12", vzPixelMono12, 12, false},
    {"Mono12p", vzPixelMono12p, 12, false},
    {"Mono12Packed", vzPixelMono12Packed, 12, false},
    {"Mono16", vzPixelMono16, 16, false},
    {"BayerGB8", vzPixelBayerGB8, 8, true},
    {"BayerGB10", vzPixelBayerGB10, 10, true},
    {"BayerGB10Packed", vzPixelBayerGB10Packed, 10, true},
    {"BayerGB12", vzPixelBayerGB12, 12, true},
    {"BayerGB12Packed", vzPixelBayerGB12Packed, 12, true},
    {"BayerRG8", vzPixelBayerRG8, 8, true},
    {"BayerRG10", vzPixelBayerRG10, 10, true},
    {"BayerRG10Packed", vzPixelBayerRG10Packed, 10, true},
    {"BayerRG12", vzPixelBayerRG12, 12, true},
    {"BayerRG12Packed", vzPixelBayerRG12Packed, 12, true},
    {"PixelRGB8", vzPixelRGB8, 8, true},
    {"PixelRGB10", vzPixelRGB10, 10, true},
    {nullptr, vzPixelRGB12, 12, false},
};

const PixelRow* row_of(vzPixelType type) {
    for (const auto& row : kPixels)
        if (row.code == type)
            return &row;
    return nullptr;
}

} // namespace

vzPixelType VZImageTypes::GetPixelType(const char* name) {
    if (name == nullptr)
        return vzPixelUnknown;
    std::string text;
    // Drops white space wherever it stands, so "Mono 8" matches Mono8; case still counts. The cast
    // is needed because isspace is undefined for negative values.
    for (const char* c = name; *c != '\0'; ++c)
        if (!std::isspace(static_cast<unsigned char>(*c)))
            text += *c;
    // The null test must come first, as a string cannot be compared with a null pointer.
    for (const auto& row : kPixels)
        if (row.name != nullptr && text == row.name)
            return row.code;
    return vzPixelUnknown;
}

std::int32_t VZImageTypes::GetNumBits(vzPixelType type) {
    const PixelRow* row = row_of(type);
    return row != nullptr ? row->bits : -1;
}

bool VZImageTypes::IsColorPixelType(vzPixelType type) {
    const PixelRow* row = row_of(type);
    return row != nullptr && row->colour;
}

std::uint32_t VZImageTypes::CalculateImageSize(vzPixelType type, std::uint32_t width,
                                               std::uint32_t height) {
    // Bits per pixel as an integer (the library's sizes are whole eighths of a byte).
    const auto bits = static_cast<std::uint64_t>(
        std::lround(8.0 * vzGetPixelSizeBytes(static_cast<std::uint32_t>(type))));
    // Multiplied in 64 bits and rounded down: 640 x 480 at 12 bits gives 460800 bytes, 3 x 1 gives
    // 4.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * bits / 8;
    // A size that does not fit 32 bits gives 0: 65536 x 65536 at 8 bits is one byte too many.
    return bytes > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(bytes);
}
