// Writes seed inputs for the fuzz targets: streams of the test encoder for many settings.
// Usage: rvldec_fuzz_seeds <rvl seed folder> <tessoval seed folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "rvl_test_encoder.h"

using namespace rvltest;

namespace {

std::vector<Plane> planes(int components, int width, int height, int depth) {
    std::vector<Plane> p(components, Plane(static_cast<std::size_t>(width) * height));
    const int M = (1 << depth) - 1;
    for (int c = 0; c < components; ++c) {
        for (int i = 0; i < width * height; ++i) {
            // The left half is a ramp and the right half a scattered pattern, so a seed holds both
            // smooth and busy content. At width 32 and depth 8, i = 10 with c = 1 gives 70 + 31 =
            // 101. On the right the product wraps at 32 bits, its top 12 bits are kept and then
            // reduced: i = 17 gives 2074 % 256 = 26.
            p[c][i] = (i % width < width / 2) ? (i * 7 + c * 31) % (M + 1)
                                              : (i * 2654435761u >> 20) % (M + 1);
        }
    }
    return p;
}

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream closes the file at the end of the statement. The folder must already
    // exist, as ofstream does not create one.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <rvl seeds> <tessoval seeds>\n", argv[0]);
        return 2;
    }
    int count = 0;
    for (int version : {0, 1, 2, 3, 5, 6, 7}) {
        for (int format : {1, 2, 3, 4}) {
            for (int kernel : {0, 3, 4, 6}) {
                EncoderSettings s;
                s.version = version;
                s.componentFormat = format;
                s.kernel = kernel;
                s.width = 32;
                s.height = 8;
                // Spreads the prediction modes over the combinations within 0 to 7; version 7 with
                // kernel 6 gives 13 % 8 = 5.
                s.predictionMode = (version + kernel) % 8;
                s.colourMode = format == 2 ? (kernel % 2 == 0 ? 4 : 10) : 0;
                if (format == 4 && version >= 4) {
                    // Kernels 0, 3, 4 and 6 give modes 1, 4, 1 and 3.
                    s.bayerMode = 1 + kernel % 4;
                }
                if (kernel == 3) {
                    s.drain = 40;
                    s.bufferField = version >= 5 ? 12 : 4000;
                    s.initialFill = 2000;
                    s.qpTable = {6, 10};
                }
                // Of the 7 * 4 * 4 = 112 combinations, those for which the encoder throws are
                // passed over. The count moves only after a successful encode, so such a
                // combination leaves no gap in the file numbers.
                try {
                    const auto e = encodeRvl(s, planes(componentsOf(format), 32, 8, 8));
                    write(std::string(argv[1]) + "/seed" + std::to_string(count++), e.bytes);
                } catch (...) {
                }
            }
        }
    }
    // Tessoval: 96 x 32 pixels as three 32 x 32 components; size bytes first.
    EncoderSettings s;
    s.componentFormat = 2;
    s.kernel = 3;
    s.width = 32;
    s.height = 32;
    const auto e = encodeRvl(s, planes(3, 32, 32, 8));
    // 95 and 31 are one less than the width of 96 and the height of 32.
    std::vector<std::uint8_t> seed = {95, 0, 31};
    seed.insert(seed.end(), e.bytes.begin(), e.bytes.end());
    write(std::string(argv[2]) + "/seed0", seed);
    std::printf("%d RVL seeds\n", count);
    return 0;
}
