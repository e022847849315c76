// A camera buffer in Tessoval mode coded from a generated image whose edges repeat past its size.
#include "tessoval_test_buffer.h"

#include "rvl_test_encoder.h"

#include <algorithm>

namespace rvltest {

TessovalBuffer makeTessovalBuffer(int width, int height, int rvlWidth, int rvlHeight, int bitDepth,
                                  int high) {
    TessovalBuffer cam;
    cam.image.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            cam.image[y * width + x] =
                static_cast<std::uint8_t>(40 + (x % (width / 3)) / 4 + y / 8);
        }
    }
    // Thirds of each row become components 0, 1, 2.
    std::vector<Plane> planes(3, Plane(static_cast<std::size_t>(rvlWidth) * rvlHeight, 0));
    const int third = width / 3;
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < rvlHeight; ++y) {
            for (int x = 0; x < rvlWidth; ++x) {
                // Columns and rows past the image repeat its edge, which codes cheaply.
                const int ix = std::min(x, third - 1);
                const int iy = std::min(y, height - 1);
                planes[c][y * rvlWidth + x] = cam.image[iy * width + c * third + ix] | high;
            }
        }
    }
    EncoderSettings s;
    s.componentFormat = 2;
    s.kernel = 3;
    s.predictionMode = 1;
    s.bitDepth = bitDepth;
    s.width = rvlWidth;
    s.height = rvlHeight;
    s.trailingPad = false;
    const std::vector<std::uint8_t> stream = encodeRvl(s, planes).bytes;
    const std::size_t quarter = static_cast<std::size_t>(width) * height / 4;
    cam.fits = stream.size() <= quarter;
    cam.buffer.assign(std::max(quarter, stream.size()), 0);
    std::copy(stream.begin(), stream.end(), cam.buffer.begin());
    cam.buffer.resize(quarter);
    return cam;
}

} // namespace rvltest
