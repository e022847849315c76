// The Tessoval coder: the image's column thirds as three planes, coded by the test encoder.
#include "gigevision/tessoval_coder.h"

#include "rvl_test_encoder.h"

namespace simulators::gigevision {

// Returns a coder that keeps no state between calls and answers with a bool: an image too small to
// split, a standard exception from the encoder and a result larger than the room all come back as
// false.
ImageCoder TessovalCoder() {
    return [](const std::vector<uint8_t>& image, uint32_t width, uint32_t height,
              std::vector<uint8_t>& coded, size_t room) {
        // Integer division drops up to two columns at the right edge: a width of 100 gives thirds
        // of 33, and column 99 is not coded.
        const uint32_t third = width / 3;
        if (third == 0 || height == 0)
            return false;
        std::vector<rvltest::Plane> planes(3, rvltest::Plane(static_cast<size_t>(third) * height));
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < third; ++x)
                    planes[c][static_cast<size_t>(y) * third + x] =
                        image[static_cast<size_t>(y) * width + c * third + x];
        rvltest::EncoderSettings s;
        s.componentFormat = 2;
        s.kernel = 3;
        s.predictionMode = 1;
        s.bitDepth = 8;
        s.width = static_cast<int>(third);
        s.height = static_cast<int>(height);
        s.trailingPad = false;
        try {
            coded = rvltest::encodeRvl(s, planes).bytes;
        } catch (const std::exception&) {
            return false;
        }
        return coded.size() <= room;
    };
}

} // namespace simulators::gigevision
