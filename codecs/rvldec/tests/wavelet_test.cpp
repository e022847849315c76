// Lifting steps, kernels and the clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cell_wavelet.h"
#include "image_memory.h"
#include "lifting_rows.h"
#include "rvl_error.h"
#include "rvl_test_encoder.h"
#include "wavelet.h"
#include "worker_pool.h"

using namespace Velzora::RVL;

namespace {

// The 5/3 steps of one lattice as they are defined, one sample at a time: the reference of the
// vector form.
void FiveThreeLattice(std::int16_t* p, long stride, int n, int start, int s) {
    // Neighbours outside the line mirror to the sample on the other side.
    auto at = [&](int i, int mirror) -> int {
        return (i < 0 || i >= n) ? p[mirror * stride] : p[i * stride];
    };
    auto update = [&](int i, int left, int right) {
        p[i * stride] = static_cast<std::int16_t>(p[i * stride] - ((left + right + 2) >> 2));
    };
    auto predictHigh = [&](int j, int left, int right) {
        p[j * stride] = static_cast<std::int16_t>(p[j * stride] + ((left + right + 1) >> 1));
    };
    const int step = 2 * s;
    int i = start;
    for (; i < n && (i - s < 0 || i + s >= n); i += step) {
        update(i, at(i - s, i + s), at(i + s, i - s));
    }
    for (; i + s < n; i += step) { // inner lows: both neighbours inside
        update(i, p[(i - s) * stride], p[(i + s) * stride]);
    }
    for (; i < n; i += step) {
        update(i, at(i - s, i + s), at(i + s, i - s));
    }
    int j = start + s;
    for (; j + s < n; j += step) { // highs: the left neighbour is always inside
        predictHigh(j, p[(j - s) * stride], p[(j + s) * stride]);
    }
    for (; j < n; j += step) {
        predictHigh(j, at(j - s, j + s), at(j + s, j - s));
    }
}

// The passes of a kernel as its table gives them, on a plane of W x H samples, one lattice of
// one line at a time.
void referenceKernel(std::vector<std::int16_t>& plane, int W, int H, int kernel) {
    std::int16_t* p = plane.data();
    const auto lattice = [&](std::int16_t* line, long stride, int n, int start, int s) {
        if (kernel <= 2) {
            inverseHaarLattice(line, stride, n, start, s);
        } else {
            FiveThreeLattice(line, stride, n, start, s);
        }
    };
    const auto horizontal = [&](int s, bool both, bool evenLines) {
        for (int y = 0; y < H; y += evenLines ? 2 : 1) {
            lattice(p + static_cast<long>(y) * W, 1, W, 0, s);
            if (both) {
                lattice(p + static_cast<long>(y) * W, 1, W, 1, s);
            }
        }
    };
    const auto vertical = [&](int s, bool both, bool evenLines) {
        for (int x = 0; x < W; x += evenLines ? 2 : 1) {
            lattice(p + x, W, H, 0, s);
            if (both) {
                lattice(p + x, W, H, 1, s);
            }
        }
    };
    if (kernel == 0) {
        horizontal(2, true, false);
        horizontal(1, false, false);
        vertical(2, true, false);
        vertical(1, false, false);
    } else if (kernel != 6) {
        const bool both = kernel % 3 == 0;
        const bool even = kernel % 3 == 1;
        horizontal(2, both, even);
        vertical(2, both, even);
        horizontal(1, false, false);
        vertical(1, false, false);
    }
}

} // namespace

TEST(RvlWavelet, HaarPairAndFiveThreeRow) {
    std::int16_t pair[2] = {5, 3};
    inverseHaarLattice(pair, 1, 2, 0, 1);
    EXPECT_EQ(pair[0], 3);
    EXPECT_EQ(pair[1], 6);

    std::int16_t row[4] = {10, 0, 20, 0};
    inverse53Line(row, 4, 1, false);
    EXPECT_EQ(row[0], 10);
    EXPECT_EQ(row[1], 15);
    EXPECT_EQ(row[2], 20);
    EXPECT_EQ(row[3], 20); // the last high mirrors to x = 2

    // Level 2, odd lattice of 8: lows 1, 5, highs 3, 7; p[-1] mirrors to p[3], p[9] to p[5]. The
    // even lattice holds zeros and keeps them.
    std::int16_t line[8] = {0, 8, 0, 4, 0, 16, 0, 0};
    inverse53Line(line, 8, 2, true);
    EXPECT_EQ(line[0] | line[2] | line[4] | line[6], 0);
    EXPECT_EQ(line[1], 8 - ((4 + 4 + 2) >> 2));
    EXPECT_EQ(line[5], 16 - ((4 + 0 + 2) >> 2));
    EXPECT_EQ(line[3], 4 + ((line[1] + line[5] + 1) >> 1));
    EXPECT_EQ(line[7], 0 + ((line[5] + line[5] + 1) >> 1));
}

TEST(RvlWavelet, DyadicHaarSpreadsTheLowestCoefficient) {
    image_memory planes(1, 4, 4, 0);
    planes.at(0, 0, 0) = 8;
    inverseWavelet(planes, 1);
    clampPlanes(planes, 8, 0, 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(planes.at(0, x, y), 8);
        }
    }
}

TEST(RvlWavelet, KernelSixOnlyClamps) {
    image_memory planes(1, 16, 4, 0);
    planes.at(0, 1, 0) = -7;
    planes.at(0, 2, 0) = 300;
    planes.at(0, 3, 0) = 77;
    inverseWavelet(planes, 6);
    clampPlanes(planes, 8, 0, 6);
    EXPECT_EQ(planes.at(0, 1, 0), 0);
    EXPECT_EQ(planes.at(0, 2, 0), 255);
    EXPECT_EQ(planes.at(0, 3, 0), 77);
    EXPECT_THROW(inverseWavelet(planes, 7), RvlError);
}

TEST(RvlWavelet, ClampLimitsPerColourModeAndComponent) {
    EXPECT_EQ(maximumSample(0, 8, 3, 0), 4095);
    EXPECT_EQ(maximumSample(0, 8, 3, 3), 1023);
    EXPECT_EQ(maximumSample(0, 10, 0, 3), 1023);
    EXPECT_EQ(maximumSample(1, 8, 4, 0), 510);
    EXPECT_EQ(maximumSample(2, 14, 10, 0), 32766);
    EXPECT_EQ(maximumSample(0, 14, 10, 0), 16383);
    EXPECT_EQ(maximumSample(1, 12, 9, 0), 4095);
    image_memory planes(1, 4, 4, 0);
    planes.at(0, 0, 0) = 5000;
    clampPlanes(planes, 8, 3, 0);
    EXPECT_EQ(planes.at(0, 0, 0), 4095);
}

// Sizes from one band of rows to several, with band edges at every place of the lattices and
// widths beyond the vector steps.
TEST(RvlWavelet, EveryKernelInvertsTheForwardTransform) {
    for (const auto& [W, H] : {std::pair{32, 16}, std::pair{56, 200}, std::pair{40, 204}})
        for (int kernel = 0; kernel <= 6; ++kernel) {
            for (int depth : {8, 14}) {
                std::vector<std::int16_t> plane(W * H);
                std::uint32_t state = 99u + kernel;
                for (auto& v : plane) {
                    state = state * 1664525u + 1013904223u;
                    v = static_cast<std::int16_t>((state >> 8) & ((1u << depth) - 1));
                }
                const std::vector<std::int16_t> original = plane;
                rvltest::forwardWavelet(plane, W, H, kernel);
                if (kernel != 6) {
                    EXPECT_NE(plane, original);
                }
                image_memory planes(1, W, H, 0);
                std::copy(plane.begin(), plane.end(), planes.plane(0));
                inverseWavelet(planes, kernel);
                EXPECT_EQ(std::vector<std::int16_t>(planes.plane(0), planes.plane(0) + W * H),
                          original)
                    << "kernel " << kernel << " depth " << depth << " size " << W << "x" << H;
            }
        }
}

// The vector form of a line's 5/3 steps against the lattice steps one by one, over the whole
// 16-bit range (sums that leave 16 bits) and lengths around the vector width.
TEST(RvlWavelet, FiveThreeLineMatchesTheLatticeSteps) {
    std::uint32_t state = 5;
    for (const int n : {4, 8, 12, 16, 20, 28, 36, 68, 132, 688}) {
        for (const int s : {1, 2}) {
            for (const bool both : {false, true}) {
                for (const bool extremes : {false, true}) {
                    std::vector<std::int16_t> line(static_cast<std::size_t>(n));
                    for (auto& v : line) {
                        state = state * 1664525u + 1013904223u;
                        v = extremes ? static_cast<std::int16_t>((state >> 31) ? 32767 : -32768)
                                     : static_cast<std::int16_t>(state >> 16);
                    }
                    std::vector<std::int16_t> expected = line;
                    FiveThreeLattice(expected.data(), 1, n, 0, s);
                    if (s == 2 && both) {
                        FiveThreeLattice(expected.data(), 1, n, 1, s);
                    }
                    inverse53Line(line.data(), n, s, both);
                    EXPECT_EQ(line, expected)
                        << "n " << n << " s " << s << " both " << both << " extremes " << extremes;
                }
            }
        }
    }
}

// Coefficients over the whole 16-bit range give the same samples at every thread count.
TEST(RvlWavelet, ThreadCountsGiveTheSameSamples) {
    const int W = 72;
    const int H = 236;
    std::vector<std::int16_t> coefficients(static_cast<std::size_t>(W) * H);
    std::uint32_t state = 3;
    for (auto& v : coefficients) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(state >> 16);
    }
    for (int kernel = 0; kernel <= 5; ++kernel) {
        std::vector<std::int16_t> first;
        for (int threads = 1; threads <= 5; ++threads) {
            setDecodeThreads(threads);
            image_memory planes(1, W, H, 0);
            std::copy(coefficients.begin(), coefficients.end(), planes.plane(0));
            inverseWavelet(planes, kernel);
            std::vector<std::int16_t> samples(planes.plane(0), planes.plane(0) + W * H);
            if (threads == 1) {
                first = samples;
            } else {
                EXPECT_EQ(samples, first) << "kernel " << kernel << " threads " << threads;
            }
        }
        setDecodeThreads(0);
    }
}

// The cell row transform in each vector width against the kernels' passes on the plane, with
// coefficients over the whole 16-bit range (sums that leave 16 bits), cell counts around the
// vector widths down to one cell, and the clamp and both sample formats on the way out.
TEST(RvlWavelet, CellRowsMatchThePassesOfEveryKernelInEveryVectorWidth) {
    struct Size {
        int cells; // per subband row
        int rows;  // cell rows
    };
    std::uint32_t state = 17;
    for (const Size size : {Size{1, 1}, Size{2, 3}, Size{5, 2}, Size{15, 4}, Size{16, 5},
                            Size{17, 7}, Size{33, 3}, Size{172, 6}}) {
        for (int kernel = 0; kernel <= 6; ++kernel) {
            // Kernel 6 keeps 16 subbands side by side in one sample row per cell row.
            const int W = kernel == 6 ? 16 * size.cells : 4 * size.cells;
            const int H = kernel == 6 ? size.rows : 4 * size.rows;
            std::vector<std::int16_t> coefficients(static_cast<std::size_t>(W) * H);
            for (auto& v : coefficients) {
                state = state * 1664525u + 1013904223u;
                v = static_cast<std::int16_t>(state >> 16);
            }
            std::vector<std::int16_t> want = coefficients;
            referenceKernel(want, W, H, kernel);
            const int lo = -1000;
            const int hi = 3000;
            for (auto& v : want) {
                v = static_cast<std::int16_t>(std::clamp<int>(v, lo, hi));
            }
            for (const int lanes : {1, 8, 16}) {
                const RowOps* ops = rowOpsOfLanes(lanes);
                if (ops == nullptr) {
                    continue;
                }
                for (const bool bigEndian : {false, true}) {
                    std::vector<std::int16_t> samples(want.size(), 0);
                    std::vector<std::uint8_t> bytes(2 * want.size(), 0);
                    SampleRows target{bigEndian ? nullptr : samples.data(),
                                      bigEndian ? bytes.data() : nullptr, W};
                    CellWavelet wavelet(kernel, size.cells, size.rows, lo, hi, target, *ops);
                    std::vector<std::int16_t> cells(static_cast<std::size_t>(16) * size.cells);
                    const std::int16_t* rows[16];
                    for (int r = 0; r < size.rows; ++r) {
                        for (int b = 0; b < 16; ++b) {
                            rows[b] = cells.data() + static_cast<std::size_t>(b) * size.cells;
                            for (int k = 0; k < size.cells; ++k) {
                                const int x =
                                    kernel == 6 ? b * size.cells + k : 4 * k + cellColumnOffset(b);
                                const int y = kernel == 6 ? r : 4 * r + cellRowOffset(b);
                                cells[static_cast<std::size_t>(b) * size.cells + k] =
                                    coefficients[static_cast<std::size_t>(y) * W + x];
                            }
                        }
                        wavelet.push(rows);
                    }
                    wavelet.finish();
                    if (bigEndian) {
                        for (std::size_t i = 0; i < samples.size(); ++i) {
                            samples[i] =
                                static_cast<std::int16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
                        }
                    }
                    EXPECT_EQ(samples, want)
                        << "kernel " << kernel << ", " << size.cells << " x " << size.rows
                        << " cells, " << lanes << " lanes" << (bigEndian ? ", big-endian" : "");
                }
            }
        }
    }
}
