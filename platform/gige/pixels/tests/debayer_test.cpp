// The fast debayering and conversions against the plain pixel-by-pixel reference, byte for byte.
#include "pixels_reference.h"
#include "platform/gige/pixels.h"
#include "platform/gige/pixels/debayer.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

namespace px = platform::gige::pixels;
namespace debayer = platform::gige::pixels::debayer;

// Compares the debayering and the conversions with a plain reference, and in places with
// hand-worked or directly computed values. The debayer sweeps collect the public function and the
// runnable kernels as candidates, and check_all runs them and the reference into equally marked
// buffers, comparing result codes and bytes. The worked 4x4 case does without the reference, so an
// error shared by both sides still shows. The conversion tests call the public functions only and
// sweep counts to reach both vector blocks and tails. Random samples come from fixed seeds, so a
// failure repeats.
struct Size {
    uint32_t w, h;
};

// Degenerate, tiny, odd and even sizes, and widths around the 8- and 16-pixel vector steps.
const Size kSizes[] = {{1, 1},  {1, 2},  {2, 1},   {2, 2},  {3, 3},  {2, 3},   {3, 2},
                       {4, 4},  {5, 4},  {4, 5},   {7, 3},  {9, 2},  {15, 5},  {16, 4},
                       {17, 3}, {18, 6}, {19, 7},  {31, 2}, {33, 5}, {34, 9},  {35, 11},
                       {47, 3}, {49, 8}, {64, 64}, {65, 9}, {97, 4}, {127, 13}};

// Bits 16 to 23 give the bits per pixel: 0x08 and 0x10 for the Bayer codes, 0x18 for RGB8 and 0x30
// for RGB10. The last is 48 bits, three 16-bit samples, which is why RGB10 output takes twice the
// bytes.
constexpr uint32_t kRG8 = 0x01080009, kGB8 = 0x0108000A, kRG10 = 0x0110000D, kGB10 = 0x0110000E;
constexpr uint32_t kRGB8 = 0x02180014, kRGB10 = 0x02300018;
// Every Bayer code either depth accepts, plus codes both refuse.
const uint32_t kTypes[] = {kRG8, kGB8, kRG10, kGB10, 0x01080001, 0x0108000B};

using debayer::Kernel;
using debayer::Method;

// Every kernel this processor can run; the functions of pixels.h use the best of them.
std::vector<Kernel> kernels() {
    // The scalar kernel needs no processor support, so the list is never empty.
    std::vector<Kernel> k{Kernel::scalar};
#if defined(__SSE2__)
    k.push_back(Kernel::sse2);
    __builtin_cpu_init();
    // SSE2 is settled when compiling, but SSSE3 has to be asked of the running processor, because
    // executing an unsupported instruction would end the test program.
    if (__builtin_cpu_supports("ssse3"))
        k.push_back(Kernel::ssse3);
#endif
    return k;
}

std::string name(Kernel k) {
    // Any other kernel falls through to "ssse3", so a new one needs its own branch here or
    // failures will carry the wrong name.
    return k == Kernel::scalar ? "scalar" : k == Kernel::sse2 ? "sse2" : "ssse3";
}

// Output with guard bytes after it, filled with a marker so untouched bytes compare too.
constexpr std::size_t kGuard = 64;

template <typename T>
std::vector<T> random_samples(std::size_t n, uint32_t mask, uint32_t seed) {
    // The standard fixes the output sequence of mt19937, so a seed gives the same samples on any
    // platform.
    std::mt19937 rng(seed);
    std::vector<T> v(n);
    // The mask sets the depth: 0x3FF keeps the samples to 10 bits, 0xFFFF uses the full range.
    for (auto& s : v)
        s = static_cast<T>(rng() & mask);
    return v;
}

// The function of pixels.h (best kernel) and each kernel, all against the reference.
struct Candidate {
    std::string name;
    // Writes into the given buffer and returns the function's result code. The lambdas stored here
    // refer to locals of the test, so a candidate must be run before those go out of scope.
    std::function<uint32_t(uint8_t*)> run;
};

void check_all(const std::string& what, std::size_t out_bytes,
               const std::vector<Candidate>& candidates,
               const std::function<uint32_t(uint8_t*)>& reference) {
    // Reference and candidates start from the same marker, so a byte that only one of them writes
    // shows up as a difference, in the image as well as in the guard bytes behind it.
    std::vector<uint8_t> want(out_bytes + kGuard, 0xA5);
    // The reference's code is the expectation, not 0, because the type lists contain codes that
    // are refused.
    const uint32_t want_result = reference(want.data());
    for (const auto& c : candidates) {
        // A fresh buffer per candidate keeps the output of one kernel from hiding bytes that the
        // next fails to write.
        std::vector<uint8_t> got(out_bytes + kGuard, 0xA5);
        EXPECT_EQ(c.run(got.data()), want_result) << c.name << " " << what;
        // Compared as a plain bool so that a failure prints one line and not the contents of both
        // images.
        EXPECT_TRUE(got == want) << c.name << " " << what << ": output differs";
    }
}

TEST(Debayer, EightBitMatchesTheReferenceForEveryPatternAndSize) {
    for (const Size sz : kSizes) {
        const std::size_t n = static_cast<std::size_t>(sz.w) * sz.h;
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            // Random samples, then the extremes where truncating sums are easiest to get wrong.
            auto src = random_samples<uint8_t>(n, 0xFF, seed);
            // Seed 3 replaces the random samples with 255, 1 and 0. In the first row of a wide
            // image, i = 3 gives 21 % 3 = 0 and so 255, i = 5 gives 1, and i = 1 gives 0. Adding
            // the row number moves the 255s sideways from row to row.
            if (seed == 3)
                for (std::size_t i = 0; i < n; ++i)
                    src[i] = (i * 7 + i / sz.w) % 3 == 0 ? 255 : (i % 5 == 0 ? 1 : 0);
            const uint8_t* s = src.data();
            // The 10-bit and unknown codes are passed to the 8-bit functions too, so acceptance
            // and refusal must also agree with the reference.
            for (const uint32_t type : kTypes) {
                const std::string what = std::to_string(sz.w) + "x" + std::to_string(sz.h) +
                                         " type " + std::to_string(type) + " seed " +
                                         std::to_string(seed);
                for (const Method m : {Method::bilinear, Method::nearest}) {
                    std::vector<Candidate> candidates{
                        {"best", [&](uint8_t* d) {
                             return m == Method::bilinear
                                        ? px::debayer_bilinear8(s, d, sz.w, sz.h, type)
                                        : px::debayer_nearest8(s, d, sz.w, sz.h, type);
                         }}};
                    // `k` is captured by value because the loop variable is gone by the time
                    // check_all calls the lambda. The other captures outlive that call.
                    for (const Kernel k : kernels())
                        candidates.push_back({name(k), [&, k](uint8_t* d) {
                                                  return debayer::run8(k, m, s, d, sz.w, sz.h,
                                                                       type);
                                              }});
                    // Three output bytes per pixel, so a 5x4 image compares 60 bytes plus the
                    // guard.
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
    // The last code is neither RGB8 nor RGB10 and checks that an unknown output type gets the same
    // answer and the same bytes as from the reference.
    const uint32_t outs[] = {kRGB8, kRGB10, 0x1234};
    for (const Size sz : kSizes) {
        const std::size_t n = static_cast<std::size_t>(sz.w) * sz.h;
        // 10-bit samples, and full 16-bit ones whose sums no longer fit a lane.
        for (const uint32_t mask : {0x3FFu, 0xFFFFu}) {
            // The seed mixes size and mask, so 1x2 and 2x1 images get different samples while a
            // rerun gets the same ones.
            const auto src = random_samples<uint16_t>(n, mask, sz.w * 131 + sz.h + mask);
            const uint16_t* s = src.data();
            for (const uint32_t type : kTypes) {
                for (const uint32_t out : outs) {
                    // RGB10 stores 16-bit samples: a 3x3 image takes 9 * 3 * 2 = 54 bytes, against
                    // 27 for RGB8. The unknown code is given the smaller size.
                    const std::size_t bytes = n * 3 * (out == kRGB10 ? 2 : 1);
                    const std::string what = std::to_string(sz.w) + "x" + std::to_string(sz.h) +
                                             " type " + std::to_string(type) + " out " +
                                             std::to_string(out) + " mask " + std::to_string(mask);
                    for (const Method m : {Method::bilinear, Method::nearest}) {
                        std::vector<Candidate> candidates{
                            {"best", [&](uint8_t* d) {
                                 return m == Method::bilinear
                                            ? px::debayer_bilinear10(s, d, sz.w, sz.h, type, out)
                                            : px::debayer_nearest10(s, d, sz.w, sz.h, type, out);
                             }}};
                        // The kernels are called directly as well, since the public function only
                        // reaches the one that best_kernel picks.
                        for (const Kernel k : kernels())
                            candidates.push_back({name(k), [&, k](uint8_t* d) {
                                                      return debayer::run10(k, m, s, d, sz.w, sz.h,
                                                                            type, out);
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

// Worked 4x4 images, one per Bayer phase, with every value written out from the neighbour rules
// (H, V, the four-neighbour C and the diagonal D, each with its corner and edge forms), so that a
// rule that is wrong in both the library and the reference still fails here. The same samples,
// one phase R G / G B and the other G B / R G, so every pixel is once an R or B site and once a
// G site.
//
//   11 200   7  90      H:  200   9 145   7    V:  64   3 150  21
//   64   3 150  21            3 107  12 150          8 138  23 172
//    5  77  40 255           77  22 166  40         97  10 124  40
//  130  18  99  60           18 114  39  99          5  77  40 255
//
//   C: 132   7 146  14    D:   3 107  12 150
//        6 122  17 165       138  15 155  23
//       90  16 145  40        10 110  25 124
//       11 102  39 177        77  22 166  40
struct WorkedCase {
    // Used only to label failure messages.
    const char* phase;
    // The same Bayer phase as an 8-bit and as a 10-bit type code, so that one table serves both
    // depths.
    uint32_t type8, type10;
    // In the RG case the pixel at row 1, column 1 is a B site. Its blue is the sample itself, 3;
    // green is (200 + 64 + 150 + 77) / 4 = 122 and red is (11 + 7 + 5 + 40) / 4 = 15, both
    // truncated.
    uint8_t rgb[4][4][3]; // per row, per pixel: R, G, B
};
// clang-format off
constexpr uint8_t kWorkedSource[16] = { 11, 200,   7,  90,
                                        64,   3, 150,  21,
                                         5,  77,  40, 255,
                                       130,  18,  99,  60};
// RG rows: R G R G, G B G B, ...; GB rows: G B G B, R G R G, ...
constexpr WorkedCase kWorked[] = {
    {"RG", kRG8, kRG10, {{{ 11, 132,   3}, {  9, 200,   3}, {  7, 146,  12}, {  7,  90,  21}},
                         {{  8,  64,   3}, { 15, 122,   3}, { 23, 150,  12}, { 23, 165,  21}},
                         {{  5,  90,  10}, { 22,  77,  10}, { 40, 145,  25}, { 40, 255,  40}},
                         {{  5, 130,  18}, { 22, 102,  18}, { 40,  99,  39}, { 40, 177,  60}}}},
    {"GB", kGB8, kGB10, {{{ 64,  11, 200}, {107,   7, 200}, {150,   7, 145}, {150,  14,  90}},
                         {{ 64,   6, 138}, {107,   3, 138}, {150,  17, 155}, {150,  21, 172}},
                         {{ 97,   5,  77}, {110,  16,  77}, {124,  40, 166}, {124,  40, 255}},
                         {{130,  11,  77}, {114,  18,  77}, { 99,  39, 166}, { 99,  60, 255}}}},
};
// clang-format on

TEST(Debayer, BilinearWorkedFourByFourCasesPerPhaseHoldAtCornersAndEdges) {
    // The same numbers widened to 16 bits. Averaging does not depend on the depth, so the 8-bit
    // table also holds for 10-bit output.
    std::vector<uint16_t> source10(std::begin(kWorkedSource), std::end(kWorkedSource));
    for (const WorkedCase& c : kWorked) {
        std::vector<uint8_t> want8, want10_as_bytes;
        std::vector<uint16_t> want10;
        for (const auto& row : c.rgb)
            for (const auto& px : row)
                for (const uint8_t v : px) {
                    want8.push_back(v);
                    want10.push_back(v);
                    // RGB8 output from 10-bit input drops the two low bits, so 200 is expected as
                    // 50.
                    want10_as_bytes.push_back(static_cast<uint8_t>(v >> 2));
                }
        // check_all is not used here, because it takes its expectation from a reference function
        // and this test must not.
        std::vector<Candidate> runs8{
            {"best",
             [&](uint8_t* d) { return px::debayer_bilinear8(kWorkedSource, d, 4, 4, c.type8); }}};
        for (const Kernel k : kernels())
            runs8.push_back({name(k), [&, k](uint8_t* d) {
                                 return debayer::run8(k, Method::bilinear, kWorkedSource, d, 4, 4,
                                                      c.type8);
                             }});
        for (const Candidate& run : runs8) {
            // 4 * 4 pixels with three samples each make 48.
            std::vector<uint8_t> got(48);
            // ASSERT leaves the test on a refusal, since comparing an output that was not produced
            // would only add noise.
            ASSERT_EQ(run.run(got.data()), 0u) << c.phase << " " << run.name;
            EXPECT_EQ(got, want8) << c.phase << " 8-bit, " << run.name;
        }
        std::vector<uint16_t> got10(48);
        ASSERT_EQ(px::debayer_bilinear10(source10.data(), got10.data(), 4, 4, c.type10, kRGB10),
                  0u);
        EXPECT_EQ(got10, want10) << c.phase << " 10-bit into RGB10";
        std::vector<uint8_t> got10_as_bytes(48);
        ASSERT_EQ(
            px::debayer_bilinear10(source10.data(), got10_as_bytes.data(), 4, 4, c.type10, kRGB8),
            0u);
        EXPECT_EQ(got10_as_bytes, want10_as_bytes) << c.phase << " 10-bit into RGB8";
    }
}

// The output is three times as large as the source, so writing it from the front runs over Bayer
// samples that later rows still need. The results must nevertheless equal those from separate
// buffers.
TEST(Debayer, OutputOverlappingTheSourceGivesTheSameResult) {
    // The Bayer image at the start of the output buffer, debayered in place.
    const uint32_t w = 37, h = 6;
    const std::size_t n = w * h;
    const auto src = random_samples<uint8_t>(n, 0xFF, 9);
    std::vector<uint8_t> expected(n * 3), buffer(n * 3);
    for (const bool bilinear : {true, false}) {
        // Copied again in each round, because the previous one overwrote the Bayer image with its
        // result.
        std::memcpy(buffer.data(), src.data(), n);
        if (bilinear) {
            // The reference reads the untouched `src`, never the shared buffer, so its result does
            // not depend on the overlap.
            reference::bilinear8(src.data(), expected.data(), w, h, kGB8);
            ASSERT_EQ(px::debayer_bilinear8(buffer.data(), buffer.data(), w, h, kGB8), 0u);
        } else {
            reference::nearest8(src.data(), expected.data(), w, h, kGB8);
            ASSERT_EQ(px::debayer_nearest8(buffer.data(), buffer.data(), w, h, kGB8), 0u);
        }
        EXPECT_EQ(buffer, expected) << bilinear;
    }
    const auto src10 = random_samples<uint16_t>(n, 0x3FF, 10);
    std::vector<uint16_t> expected10(n * 3), buffer10(n * 3);
    // With n = 222 the source fills samples 222 to 443 of the 666 in the output, its middle third.
    // Output is thus written before, over and behind it, unlike the 8-bit case, where both start
    // at the same address.
    std::memcpy(buffer10.data() + n, src10.data(), n * 2); // source inside the output
    reference::bilinear10(src10.data(), expected10.data(), w, h, kRG10, kRGB10);
    ASSERT_EQ(px::debayer_bilinear10(buffer10.data() + n, buffer10.data(), w, h, kRG10, kRGB10),
              0u);
    EXPECT_EQ(buffer10, expected10);
}

TEST(Conversions, GreyMatchesTheReferenceForEveryCount) {
    const auto src8 = random_samples<uint8_t>(200, 0xFF, 4);
    const auto src16 = random_samples<uint16_t>(200, 0xFFFF, 5);
    // The count is in samples, so the sweep runs from 0 to 66 whole pixels and leaves 0, 1 or 2
    // samples over. That reaches the vector blocks, their scalar tails and the partial last pixel.
    for (uint32_t count = 0; count <= 200; ++count) {
        // Rounded up because a partial triple still yields one grey value: 200 samples give 67.
        const std::size_t out = (count + 2) / 3;
        // The eight extra elements keep the marker unless a conversion writes past its end; they
        // are part of the comparison below.
        std::vector<uint8_t> a8(out + 8, 0x5A), b8(out + 8, 0x5A);
        ASSERT_EQ(px::rgb8_to_mono8(src8.data(), a8.data(), count), 0u);
        reference::to_grey(src8.data(), b8.data(), count);
        EXPECT_EQ(a8, b8) << count;
        std::vector<uint16_t> a16(out + 8, 0x5A5A), b16(out + 8, 0x5A5A);
        ASSERT_EQ(px::rgb16_to_mono16(src16.data(), a16.data(), count), 0u);
        reference::to_grey(src16.data(), b16.data(), count);
        EXPECT_EQ(a16, b16) << count;
    }
}

// Covers the full input space of the 8-bit grey conversion, including the sums that are exact
// multiples of 1000, where the kernels switch from integer arithmetic to the double sum.
TEST(Conversions, GreyOfEveryByteTripleMatchesTheReference) {
    // One red value is handled at a time, which keeps the source at 196608 bytes instead of 48
    // MiB.
    std::vector<uint8_t> triples(256 * 256 * 3), got(256 * 256), want(256 * 256);
    for (int r = 0; r < 256; ++r) {
        for (int i = 0; i < 256 * 256; ++i) {
            triples[3 * i] = static_cast<uint8_t>(r);
            // The high byte of `i` is green and the low byte blue, so 65536 steps run through all
            // pairs of the two.
            triples[3 * i + 1] = static_cast<uint8_t>(i >> 8);
            triples[3 * i + 2] = static_cast<uint8_t>(i);
        }
        const auto count = static_cast<uint32_t>(triples.size());
        ASSERT_EQ(px::rgb8_to_mono8(triples.data(), got.data(), count), 0u);
        reference::to_grey(triples.data(), want.data(), count);
        // Stops at the first red value that differs, so a general fault does not print hundreds of
        // large vectors.
        ASSERT_EQ(got, want) << "R " << r;
    }
}

TEST(Conversions, ShiftsMatchTheirDefinitionsForEveryCount) {
    // Full 16-bit samples also go to the 10- and 12-bit functions, so the handling of bits above
    // the nominal depth is tested: the byte versions drop them, the 16-bit ones keep them.
    const auto src = random_samples<uint16_t>(100, 0xFFFF, 6);
    using To8 = uint32_t (*)(const uint16_t*, uint8_t*, uint32_t);
    using To16 = uint32_t (*)(const uint16_t*, uint16_t*, uint32_t);
    // Each function is paired with the shift it must apply, which makes the expected values
    // independent of the library's templates.
    const struct {
        To8 fn;
        unsigned shift;
    } to8[] = {{px::mono10_to_mono8, 2}, {px::mono12_to_mono8, 4}, {px::mono16_to_mono8, 8}};
    const struct {
        To16 fn;
        unsigned shift;
    } to16[] = {{px::mono12_to_mono10, 2}, {px::mono16_to_mono10, 6}, {px::mono16_to_mono12, 4}};
    // Counts from 0 to 100 take in those below one 16-sample block, exact multiples of it and the
    // tails between.
    for (uint32_t count = 0; count <= 100; ++count) {
        for (const auto& c : to8) {
            // Four marked elements follow the result on both sides, so a block store that runs
            // past `count` is caught.
            std::vector<uint8_t> out(count + 4, 0x77), want(count + 4, 0x77);
            for (uint32_t i = 0; i < count; ++i)
                want[i] = static_cast<uint8_t>((src[i] >> c.shift) & 0xFF);
            ASSERT_EQ(c.fn(src.data(), out.data(), count), 0u);
            EXPECT_EQ(out, want) << count << " >> " << c.shift;
        }
        for (const auto& c : to16) {
            std::vector<uint16_t> out(count + 4, 0x7777), want(count + 4, 0x7777);
            for (uint32_t i = 0; i < count; ++i)
                want[i] = static_cast<uint16_t>(src[i] >> c.shift);
            ASSERT_EQ(c.fn(src.data(), out.data(), count), 0u);
            EXPECT_EQ(out, want) << count << " >> " << c.shift;
        }
    }
    // In place, as a caller converting its own buffer would.
    std::vector<uint16_t> buffer(src), want(src.size());
    // Taken from `src`, because the call below overwrites `buffer`.
    for (std::size_t i = 0; i < src.size(); ++i)
        want[i] = static_cast<uint16_t>(src[i] >> 4);
    // Source and destination are the same memory, so this runs the sample loop of shift_to_16 for
    // the whole count, where the sweep above used its vector blocks.
    ASSERT_EQ(px::mono16_to_mono12(buffer.data(), buffer.data(), 100), 0u);
    EXPECT_EQ(buffer, want);
}

} // namespace
