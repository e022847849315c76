// The fast debayering and conversions against the plain pixel-by-pixel reference, byte for byte.
#include "debayer.h"
#include "pixels_reference.h"
#include "vzcCameraLib/vzcCameraLib.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Compares the library's debayering and pixel conversions with slow reference code or a plain
// shift, byte for byte. The debayer tests build a list of candidates, the exported function plus
// each kernel the processor can run, and check_all() runs them against one reference output.
// Result codes are compared too, so a pixel type that the reference refuses must be refused in the
// same way. Marker bytes behind most outputs show writes past the end. The random input has fixed
// seeds, so a failure can be repeated.
struct Size {
    uint32_t w, h;
};

// Degenerate, tiny, odd and even sizes, and widths around the 8- and 16-pixel vector steps.
const Size kSizes[] = {{1, 1},  {1, 2},  {2, 1},   {2, 2},  {3, 3},  {2, 3},   {3, 2},
                       {4, 4},  {5, 4},  {4, 5},   {7, 3},  {9, 2},  {15, 5},  {16, 4},
                       {17, 3}, {18, 6}, {19, 7},  {31, 2}, {33, 5}, {34, 9},  {35, 11},
                       {47, 3}, {49, 8}, {64, 64}, {65, 9}, {97, 4}, {127, 13}};

constexpr uint32_t kRG8 = 0x01080009, kGB8 = 0x0108000A, kRG10 = 0x0110000D, kGB10 = 0x0110000E;
constexpr uint32_t kRGB8 = 0x02180014, kRGB10 = 0x02300018;
// Every Bayer code either depth accepts, plus codes both refuse.
const uint32_t kTypes[] = {kRG8, kGB8, kRG10, kGB10, 0x01080001, 0x0108000B};

using vzc::debayer::Kernel;
using vzc::debayer::Method;

// Every kernel this processor can run; the exported functions use the best of them.
std::vector<Kernel> kernels() {
    // The scalar kernel is in the list on every platform. SSE2 is settled when compiling, but
    // SSSE3 must be asked of the processor at run time, because a build with SSE2 may run on one
    // without it.
    std::vector<Kernel> k{Kernel::scalar};
#if defined(__SSE2__)
    k.push_back(Kernel::sse2);
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        k.push_back(Kernel::ssse3);
#endif
    return k;
}

std::string name(Kernel k) {
    return k == Kernel::scalar ? "scalar" : k == Kernel::sse2 ? "sse2" : "ssse3";
}

// Output with guard bytes after it, filled with a marker so untouched bytes compare too.
constexpr std::size_t kGuard = 64;

// The mask sets the sample range: 0x3FF gives 0 to 1023, 0xFFFF the full 16 bits. The standard
// fixes the mt19937 sequence, so a seed gives the same samples everywhere.
template <typename T>
std::vector<T> random_samples(std::size_t n, uint32_t mask, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<T> v(n);
    for (auto& s : v)
        s = static_cast<T>(rng() & mask);
    return v;
}

// The exported function (best kernel) and each kernel, all against the reference.
struct Candidate {
    // Takes only the output pointer; the source, size and type are captured by the lambda, mostly
    // by reference, so a candidate must run before those locals go out of scope.
    std::string name;
    std::function<uint32_t(uint8_t*)> run;
};

// The reference runs once and its return value and whole buffer, guard included, are the
// expectation. When it writes nothing, the buffer stays 0xA5 and a candidate that writes anything
// else fails.
void check_all(const std::string& what, std::size_t out_bytes,
               const std::vector<Candidate>& candidates,
               const std::function<uint32_t(uint8_t*)>& reference) {
    std::vector<uint8_t> want(out_bytes + kGuard, 0xA5);
    const uint32_t want_result = reference(want.data());
    for (const auto& c : candidates) {
        // A fresh buffer for each candidate, so that the output of the one before cannot hide
        // bytes this one failed to write.
        std::vector<uint8_t> got(out_bytes + kGuard, 0xA5);
        EXPECT_EQ(c.run(got.data()), want_result) << c.name << " " << what;
        // Compared as a bool so that a mismatch prints the case and not the contents of both
        // buffers.
        EXPECT_TRUE(got == want) << c.name << " " << what << ": output differs";
    }
}

TEST(Debayer, EightBitMatchesTheReferenceForEveryPatternAndSize) {
    for (const Size sz : kSizes) {
        const std::size_t n = static_cast<std::size_t>(sz.w) * sz.h;
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            // Random samples, then the extremes where truncating sums are easiest to get wrong.
            auto src = random_samples<uint8_t>(n, 0xFF, seed);
            // Seed 3 replaces the random samples with 255, 1 and 0. At width 64, sample 0 becomes
            // 255, sample 1 becomes 0 and sample 5 becomes 1 (35 % 3 is 2, 5 % 5 is 0). The i /
            // sz.w term moves the pattern by one each row; without it a width of 3 would give
            // columns of one value.
            if (seed == 3)
                for (std::size_t i = 0; i < n; ++i)
                    src[i] = (i * 7 + i / sz.w) % 3 == 0 ? 255 : (i % 5 == 0 ? 1 : 0);
            const uint8_t* s = src.data();
            for (const uint32_t type : kTypes) {
                const std::string what = std::to_string(sz.w) + "x" + std::to_string(sz.h) +
                                         " type " + std::to_string(type) + " seed " +
                                         std::to_string(seed);
                for (const Method m : {Method::bilinear, Method::nearest}) {
                    std::vector<Candidate> candidates{
                        {"exported", [&](uint8_t* d) {
                             return m == Method::bilinear
                                        ? vzDebayerBilinear8(s, d, sz.w, sz.h, type)
                                        : vzDebayerNearestNeighbor8(s, d, sz.w, sz.h, type);
                         }}};
                    // k is captured by value because the candidates run in check_all(), after this
                    // loop has ended; m, type and sz are still alive then and can be captured by
                    // reference.
                    for (const Kernel k : kernels())
                        candidates.push_back({name(k), [&, k](uint8_t* d) {
                                                  return vzc::debayer::run8(k, m, s, d, sz.w, sz.h,
                                                                            type);
                                              }});
                    check_all((m == Method::bilinear ? "bilinear " : "nearest ") + what, n * 3,
                              candidates, [&](uint8_t* d) {
                                  return m == Method::bilinear
                                             ? reference::bilinear8(s, d, sz.w, sz.h, type)
                                             : reference::nearest8(s, d, sz.w, sz.h, type);
                              });
                }
            }
        }
    }
}

TEST(Debayer, TenBitMatchesTheReferenceForEveryPatternSizeAndOutput) {
    // The last code is neither of the two RGB formats; whatever the reference returns and writes
    // for it is what the candidates must match.
    const uint32_t outs[] = {kRGB8, kRGB10, 0x1234};
    for (const Size sz : kSizes) {
        const std::size_t n = static_cast<std::size_t>(sz.w) * sz.h;
        // 10-bit samples, and full 16-bit ones whose sums no longer fit a lane.
        for (const uint32_t mask : {0x3FFu, 0xFFFFu}) {
            // The seed differs for each size and mask, so each case gets its own samples: 5x4 with
            // mask 0x3FF uses 655 + 4 + 1023 = 1682.
            const auto src = random_samples<uint16_t>(n, mask, sz.w * 131 + sz.h + mask);
            const uint16_t* s = src.data();
            for (const uint32_t type : kTypes) {
                for (const uint32_t out : outs) {
                    // RGB10 takes two bytes per channel, so 5x4 needs 20 * 3 * 2 = 120 bytes; the
                    // other codes get 60.
                    const std::size_t bytes = n * 3 * (out == kRGB10 ? 2 : 1);
                    const std::string what = std::to_string(sz.w) + "x" + std::to_string(sz.h) +
                                             " type " + std::to_string(type) + " out " +
                                             std::to_string(out) + " mask " + std::to_string(mask);
                    for (const Method m : {Method::bilinear, Method::nearest}) {
                        std::vector<Candidate> candidates{
                            {"exported", [&](uint8_t* d) {
                                 return m == Method::bilinear
                                            ? vzDebayerBilinear10(s, d, sz.w, sz.h, type, out)
                                            : vzDebayerNearestNeighbor10(s, d, sz.w, sz.h, type,
                                                                         out);
                             }}};
                        for (const Kernel k : kernels())
                            candidates.push_back({name(k), [&, k](uint8_t* d) {
                                                      return vzc::debayer::run10(k, m, s, d, sz.w,
                                                                                 sz.h, type, out);
                                                  }});
                        check_all(
                            (m == Method::bilinear ? "bilinear " : "nearest ") + what, bytes,
                            candidates, [&](uint8_t* d) {
                                return m == Method::bilinear
                                           ? reference::bilinear10(s, d, sz.w, sz.h, type, out)
                                           : reference::nearest10(s, d, sz.w, sz.h, type, out);
                            });
                    }
                }
            }
        }
    }
}

TEST(Debayer, OutputOverlappingTheSourceGivesTheSameResult) {
    // The Bayer image at the start of the output buffer, debayered in place.
    const uint32_t w = 37, h = 6;
    const std::size_t n = w * h;
    const auto src = random_samples<uint8_t>(n, 0xFF, 9);
    std::vector<uint8_t> expected(n * 3), buffer(n * 3);
    for (const bool bilinear : {true, false}) {
        // Copied in again for each method, since the previous run overwrote the source with its
        // RGB output. The reference reads the untouched src instead.
        std::memcpy(buffer.data(), src.data(), n);
        if (bilinear) {
            reference::bilinear8(src.data(), expected.data(), w, h, kGB8);
            ASSERT_EQ(vzDebayerBilinear8(buffer.data(), buffer.data(), w, h, kGB8), 0u);
        } else {
            reference::nearest8(src.data(), expected.data(), w, h, kGB8);
            ASSERT_EQ(vzDebayerNearestNeighbor8(buffer.data(), buffer.data(), w, h, kGB8), 0u);
        }
        EXPECT_EQ(buffer, expected) << bilinear;
    }
    const auto src10 = random_samples<uint16_t>(n, 0x3FF, 10);
    std::vector<uint16_t> expected10(n * 3), buffer10(n * 3);
    // The 222 source samples fill the middle third of the 666 output samples. Pixel 111 is written
    // to samples 333 to 335, while source sample 111 itself lies at 333, so a plain forward pass
    // would from there on overwrite samples it has not read yet.
    std::memcpy(buffer10.data() + n, src10.data(), n * 2); // source inside the output
    reference::bilinear10(src10.data(), expected10.data(), w, h, kRG10, kRGB10);
    ASSERT_EQ(vzDebayerBilinear10(buffer10.data() + n, buffer10.data(), w, h, kRG10, kRGB10), 0u);
    EXPECT_EQ(buffer10, expected10);
}

TEST(Conversions, GreyMatchesTheReferenceForEveryCount) {
    const auto src8 = random_samples<uint8_t>(200, 0xFF, 4);
    const auto src16 = random_samples<uint16_t>(200, 0xFFFF, 5);
    for (uint32_t count = 0; count <= 200; ++count) {
        // count is in samples, not pixels, and need not be a multiple of 3. Rounding up leaves
        // room for a partial triple (4 samples give 2), and the 8 marker elements behind it show
        // any write too far.
        const std::size_t out = (count + 2) / 3;
        std::vector<uint8_t> a8(out + 8, 0x5A), b8(out + 8, 0x5A);
        ASSERT_EQ(vzRGB8ToMono8(src8.data(), a8.data(), count), 0u);
        reference::to_grey(src8.data(), b8.data(), count);
        EXPECT_EQ(a8, b8) << count;
        std::vector<uint16_t> a16(out + 8, 0x5A5A), b16(out + 8, 0x5A5A);
        ASSERT_EQ(vzRGB16ToMono16(src16.data(), a16.data(), count), 0u);
        reference::to_grey(src16.data(), b16.data(), count);
        EXPECT_EQ(a16, b16) << count;
    }
}

TEST(Conversions, GreyOfEveryByteTripleMatchesTheReference) {
    // All 16,777,216 triples, taken one red value at a time so that the buffers hold only 65,536
    // of them.
    std::vector<uint8_t> triples(256 * 256 * 3), got(256 * 256), want(256 * 256);
    for (int r = 0; r < 256; ++r) {
        // i carries green in its high byte and blue in its low one: 0x1234 gives G 0x12 and B
        // 0x34.
        for (int i = 0; i < 256 * 256; ++i) {
            triples[3 * i] = static_cast<uint8_t>(r);
            triples[3 * i + 1] = static_cast<uint8_t>(i >> 8);
            triples[3 * i + 2] = static_cast<uint8_t>(i);
        }
        const auto count = static_cast<uint32_t>(triples.size());
        ASSERT_EQ(vzRGB8ToMono8(triples.data(), got.data(), count), 0u);
        reference::to_grey(triples.data(), want.data(), count);
        // Stops at the first red value that differs, as the rest would likely repeat the same
        // failure up to 256 times.
        ASSERT_EQ(got, want) << "R " << r;
    }
}

TEST(Conversions, ShiftsMatchTheirDefinitionsForEveryCount) {
    const auto src = random_samples<uint16_t>(100, 0xFFFF, 6);
    using To8 = uint32_t (*)(const uint16_t*, uint8_t*, uint32_t);
    using To16 = uint32_t (*)(const uint16_t*, uint16_t*, uint32_t);
    // Each shift is the difference between the two bit depths, such as 12 - 8 = 4.
    const struct {
        To8 fn;
        unsigned shift;
    } to8[] = {{vzMono10ToMono8, 2}, {vzMono12ToMono8, 4}, {vzMono16ToMono8, 8}};
    const struct {
        To16 fn;
        unsigned shift;
    } to16[] = {{vzMono12ToMono10, 2}, {vzMono16ToMono10, 6}, {vzMono16ToMono12, 4}};
    for (uint32_t count = 0; count <= 100; ++count) {
        for (const auto& c : to8) {
            std::vector<uint8_t> out(count + 4, 0x77), want(count + 4, 0x77);
            // The source uses all 16 bits, also for the 10- and 12-bit functions. Bits above the
            // nominal depth are cut off, not saturated: 0x0400 >> 2 is 0x100, which becomes 0 and
            // not 255.
            for (uint32_t i = 0; i < count; ++i)
                want[i] = static_cast<uint8_t>((src[i] >> c.shift) & 0xFF);
            ASSERT_EQ(c.fn(src.data(), out.data(), count), 0u);
            EXPECT_EQ(out, want) << count << " >> " << c.shift;
        }
        for (const auto& c : to16) {
            std::vector<uint16_t> out(count + 4, 0x7777), want(count + 4, 0x7777);
            // No mask here: bits above the nominal depth are kept, so 0xFFFF from 12 to 10 bits is
            // expected as 0x3FFF.
            for (uint32_t i = 0; i < count; ++i)
                want[i] = static_cast<uint16_t>(src[i] >> c.shift);
            ASSERT_EQ(c.fn(src.data(), out.data(), count), 0u);
            EXPECT_EQ(out, want) << count << " >> " << c.shift;
        }
    }
    // In place, as a caller converting its own buffer would.
    std::vector<uint16_t> buffer(src), want(src.size());
    for (std::size_t i = 0; i < src.size(); ++i)
        want[i] = static_cast<uint16_t>(src[i] >> 4);
    // Source and output samples have the same size, so each result lands on the sample it came
    // from.
    ASSERT_EQ(vzMono16ToMono12(buffer.data(), buffer.data(), 100), 0u);
    EXPECT_EQ(buffer, want);
}

} // namespace
