// The three focus figures through OpenCV, with the vertical differences summed in a vectorised
// loop.
#include "vz3dsuite/sharpness.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "plane_access.h"

namespace vz3dsuite {

// Vectorized (the build's -O2 does not vectorize this loop): byte differences as max - min,
// summed per row in 32 bits (rows of at most 2^24 pixels cannot overflow it) and over rows in
// 64; a wider row goes in parts of 2^24.
[[gnu::optimize("tree-vectorize")]] int64_t VerticalDifferenceSum(const uint8_t* pixels,
                                                                  int32_t width, int32_t height) {
    constexpr size_t kPart = size_t{1} << 24;
    int64_t sum = 0;
    const auto w = static_cast<size_t>(width);
    for (int32_t y = 0; y + 1 < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * w;
        const uint8_t* below = row + w;
        for (size_t start = 0; start < w; start += kPart) {
            const size_t end = std::min(w, start + kPart);
            uint32_t part = 0;
            for (size_t x = start; x < end; ++x) {
                const uint8_t a = row[x], b = below[x];
                part += static_cast<uint8_t>(std::max(a, b) - std::min(a, b));
            }
            sum += part;
        }
    }
    return sum;
}

SharpnessFigures ComputeSharpnessFigures(const uint8_t* pixels, int32_t width, int32_t height) {
    SharpnessFigures f;
    if (width < 1 || height < 1)
        return f;
    const int64_t vert = VerticalDifferenceSum(pixels, width, height);
    f.vertDif = static_cast<int32_t>(std::min<int64_t>(vert, std::numeric_limits<int32_t>::max()));
    const cv::Mat image(height, width, CV_8UC1, const_cast<uint8_t*>(pixels),
                        static_cast<size_t>(width));
    cv::Mat laplace;
    cv::Laplacian(image, laplace, CV_16S, 5, 1.0, 0.0, cv::BORDER_REPLICATE);
    double largest = 0;
    cv::minMaxLoc(laplace, nullptr, &largest);
    f.laplace = static_cast<int16_t>(std::max(largest, -32767.0));
    cv::Scalar mean, deviation;
    cv::meanStdDev(image, mean, deviation);
    // A uniform image's deviation comes back as rounding noise (1e-7): not a grey level less.
    f.stdDev = static_cast<int16_t>(static_cast<int32_t>(mean[0] - deviation[0] + 1e-6));
    return f;
}

SharpnessFigures ComputeSharpnessFigures(const orv3d::Frame& frame) {
    const int32_t w = frame.get_width(), h = frame.get_height();
    std::vector<uint8_t> buffer(static_cast<size_t>(w) * static_cast<size_t>(h));
    const PlaneAccess plane(frame, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            buffer[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                plane.byte(x, y);
    return ComputeSharpnessFigures(buffer.data(), w, h);
}

} // namespace vz3dsuite
