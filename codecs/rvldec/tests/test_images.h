#pragma once
// Small synthetic images for the decoder tests: smooth areas (runs, short codes), edges and
// noise (long codes and escapes).
#include <cstdint>
#include <vector>

#include "rvl_test_encoder.h"

namespace rvltest {

inline std::vector<Plane> testPlanes(int components, int width, int height, int bitDepth,
                                     unsigned seed = 1) {
    const int M = (1 << bitDepth) - 1;
    std::vector<Plane> planes(components, Plane(static_cast<std::size_t>(width) * height));
    std::uint32_t state = seed * 2654435761u + 12345u;
    auto noise = [&]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 24);
    };
    for (int c = 0; c < components; ++c) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int v;
                if (y < height / 4) {
                    v = M / 3; // flat band
                } else if (x < width / 2) {
                    v = (x * 37 + y * 11 + c * 101) % (M + 1); // gradients and wraps
                } else {
                    v = noise() * (M + 1) / 256; // full-range noise
                }
                planes[c][static_cast<std::size_t>(y) * width + x] = v;
            }
        }
    }
    return planes;
}

inline std::vector<int> concat(const std::vector<Plane>& planes) {
    std::vector<int> all;
    for (const auto& p : planes) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

} // namespace rvltest
