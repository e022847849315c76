// The supported tap geometries by name, and lines put back into image order.
#include "vazi/tap_filter.h"

#include <cstring>

namespace {
// Turns frames whose pixels or lines arrive in tap order back into image order and lists the
// supported geometries. An index doubles as the geometry value, so the order of this table has to
// match the constants that Execute compares. SetGeometry accepts only values inside the table, and
// Execute then copies each source pixel or line to its computed place.
const char* const kNames[] = {"Geometry_1X_1Y", "Geometry_1X2_1Y", "Geometry_2X_1Y",
                              "Geometry_2XE_1Y", "Geometry_1X_2YE"};
constexpr std::uint32_t kCount = sizeof kNames / sizeof kNames[0];
} // namespace

std::uint32_t PvTapFilter::GetSupportedGeometryCount() {
    return kCount;
}

std::int32_t PvTapFilter::GetSupportedGeometryValue(std::uint32_t index) {
    return index < kCount ? static_cast<std::int32_t>(index) : -1;
}

PvString PvTapFilter::GetSupportedGeometryName(std::uint32_t index) {
    return index < kCount ? kNames[index] : "";
}

PvResult PvTapFilter::SetGeometry(std::int32_t geometry) {
    if (geometry < 0 || geometry >= static_cast<std::int32_t>(kCount))
        return {PvResult::Code::INVALID_PARAMETER, "no such tap geometry"};
    geometry_ = geometry;
    return {};
}

PvResult PvTapFilter::Execute(const PvBuffer* input, PvBuffer* output) const {
    if (input == nullptr || output == nullptr || input == output)
        return {PvResult::Code::INVALID_PARAMETER, "two different buffers are needed"};
    const PvImage* in = input->GetImage();
    const std::uint32_t bits = in->GetBitsPerPixel();
    if (bits == 0 || bits % 8 != 0)
        return {PvResult::Code::NOT_SUPPORTED, "taps of packed pixels"};
    const std::uint32_t w = in->GetWidth(), h = in->GetHeight(), bpp = bits / 8;
    // An attached image is measured by its own data size, an image inside the buffer by the
    // buffer's size.
    const std::uint64_t available = in->IsAttached() ? in->GetDataSize() : input->GetSize();
    if (w == 0 || h == 0 || available < in->GetImageSize())
        return {PvResult::Code::INVALID_DATA, "the buffer holds less than its image"};
    PvResult r = output->GetImage()->Alloc(w, h, in->GetPixelType());
    if (!r.IsOK())
        return r;
    const std::uint8_t* src = in->GetDataPointer();
    // Source lines may carry padding. The output is written without it, so the two strides differ.
    const std::size_t line = in->GetLineSize(), out_line = std::size_t{w} * bpp;
    std::uint8_t* dst = output->GetImage()->GetDataPointer();
    const std::uint32_t half = w / 2;
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint32_t to_y = y;
        if (geometry_ == PvTapGeometry1X_2YE)
            to_y = (y % 2 == 0) ? y / 2 : h - 1 - y / 2;
        const std::uint8_t* s = src + y * line;
        std::uint8_t* d = dst + std::size_t{to_y} * out_line;
        if (geometry_ != PvTapGeometry2X_1Y && geometry_ != PvTapGeometry2XE_1Y) {
            std::memcpy(d, s, out_line);
            continue;
        }
        for (std::uint32_t x = 0; x < w; ++x) {
            // An odd last pixel goes between the halves.
            std::uint32_t to_x = geometry_ == PvTapGeometry2XE_1Y ? half : x;
            if (x < 2 * half) {
                const std::uint32_t k = x / 2;
                // With w = 4, 2X sends pixels 0, 1, 2, 3 to 0, 2, 1, 3, and 2XE sends them to 0,
                // 3, 1, 2.
                to_x = (x % 2 == 0) ? k : (geometry_ == PvTapGeometry2X_1Y ? half + k : w - 1 - k);
            }
            std::memcpy(d + std::size_t{to_x} * bpp, s + std::size_t{x} * bpp, bpp);
        }
    }
    output->SetAcquired(static_cast<std::uint32_t>(out_line * h));
    return {};
}
