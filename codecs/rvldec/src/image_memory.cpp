// Component planes of 16-bit samples and where each subband's samples lie in them.
#include "image_memory.h"

#include "rvl_error.h"

namespace Velzora::RVL {

// Allocates one plane per component and maps subband coordinates to plane coordinates under the
// storing scheme fixed at construction. The size checks come first, so the subband divisions leave
// no remainder and no plane is allocated for refused sizes.
void image_memory::checkSizes(int components, int width, int height, int scheme) {
    if (components < 1 || components > 4 || width <= 0 || height <= 0) {
        fail("Error image_memory::image_memory(). Invalid size.");
    }
    if (scheme == 1 && (width % 4 != 0 || height % 4 != 0)) {
        fail("Error image_memory::image_memory(). Image size must be a multiple of 4.");
    }
    if (scheme != 0 && scheme != 1 && width % 16 != 0) {
        fail("Error image_memory::image_memory(). Image width must be a multiple of the "
             "number of subbands.");
    }
}

image_memory::image_memory(int components, int width, int height, int scheme, bool zeroed)
    : components_(components), width_(width), height_(height), scheme_(scheme) {
    checkSizes(components, width, height, scheme);
    // Schemes other than 0 and 1 share the default layout, as they do in checkSizes and
    // subbandPosition.
    switch (scheme) {
    case 0:
        subbandWidth_ = width;
        subbandHeight_ = height;
        break;
    case 1:
        subbandWidth_ = width / 4;
        subbandHeight_ = height / 4;
        break;
    default:
        subbandWidth_ = width / 16;
        subbandHeight_ = height;
        break;
    }
    const std::size_t samples = static_cast<std::size_t>(width) * height;
    for (int c = 0; c < components; ++c) {
        planes_[c] = zeroed ? std::make_unique<std::int16_t[]>(samples)
                            : std::make_unique_for_overwrite<std::int16_t[]>(samples);
    }
}

void image_memory::subbandPosition(int b, int sx, int sy, int& x, int& y) const {
    switch (scheme_) {
    case 0:
        x = sx;
        y = sy;
        break;
    case 1:
        // Each subband owns one place in every 4x4 cell: b = 9 has offsets 3 and 0, so (2, 1)
        // lands at (11, 4).
        x = 4 * sx + cellColumnOffset(b);
        y = 4 * sy + cellRowOffset(b);
        break;
    default:
        // With width 64 each subband is 4 columns wide, so b = 3 and sx = 2 give x = 14.
        x = b * (width_ / 16) + sx;
        y = sy;
        break;
    }
}

} // namespace Velzora::RVL
