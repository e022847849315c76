// The depth-scaling fast paths (lookup tables, packed rows, vector rows) against the plain
// per-sample kernel, bit for bit, on edge values, odd widths and irregular offset tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pixel_kernels.h"

using orv3d::core::PlaneView;
using orv3d::core::SampleType;

namespace {

constexpr int kTypes = orv3d::core::kSampleTypeCount;

int BytesOf(SampleType t) {
    static const int bytes[kTypes] = {1, 1, 2, 2, 4, 4, 4, 8, 8, 8};
    return bytes[static_cast<int>(t)];
}

// The value stored as type T: saturated for integers (truncated toward zero), rounded for float.
template <class T>
T Saturate(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        if (v != v)
            return 0;
        const double lo = static_cast<double>(std::numeric_limits<T>::min());
        // 2^(bits) or 2^(bits-1): the first double past the type's greatest value.
        const double past = std::ldexp(1.0, std::numeric_limits<T>::digits);
        if (v <= lo)
            return std::numeric_limits<T>::min();
        if (v >= past)
            return std::numeric_limits<T>::max();
        return static_cast<T>(v);
    }
}

template <class T>
void WriteTyped(char* p, double v, uint64_t bits, bool raw) {
    T t;
    if (raw)
        std::memcpy(&t, &bits, sizeof t); // any bit pattern, NaN payloads and all
    else
        t = Saturate<T>(v);
    std::memcpy(p, &t, sizeof t);
}

// Writes v (or the raw bits) as a sample of type t.
void Write(SampleType t, char* p, double v, uint64_t bits = 0, bool raw = false) {
    switch (t) {
    case SampleType::Int8:
        return WriteTyped<int8_t>(p, v, bits, raw);
    case SampleType::UInt8:
        return WriteTyped<uint8_t>(p, v, bits, raw);
    case SampleType::Int16:
        return WriteTyped<int16_t>(p, v, bits, raw);
    case SampleType::UInt16:
        return WriteTyped<uint16_t>(p, v, bits, raw);
    case SampleType::Float32:
        return WriteTyped<float>(p, v, bits, raw);
    case SampleType::Int32:
        return WriteTyped<int32_t>(p, v, bits, raw);
    case SampleType::UInt32:
        return WriteTyped<uint32_t>(p, v, bits, raw);
    case SampleType::Float64:
        return WriteTyped<double>(p, v, bits, raw);
    case SampleType::Int64:
        return WriteTyped<int64_t>(p, v, bits, raw);
    case SampleType::UInt64:
        return WriteTyped<uint64_t>(p, v, bits, raw);
    }
}

struct Range {
    double in_min, in_max, out_min, out_max;
};

const Range kRanges[] = {
    {10, 240, 0, 255},
    {-3.25, 1000.5, 0, 65535},
    {0, 1000, 0, 65535},        // both ends map exactly
    {100, 3900, 1, 0},          // a falling map
    {5, -5, 0, 100},            // an empty range, upside down
    {7, 7, 3, 9},               // an empty range
    {-1e10, 1e10, -1e12, 1e12}, // results beyond every narrow type
    {0, 1e-300, 0, 1e300},      // an infinite factor
    {0, 50, -0.0, 10},          // a negative zero at the bottom
    {-2147483648.0, 4294967295.0, -40000, 70000},
    {0.5, 0.5000001, -1, 1e6},
    {-128, 127, -32768, 32767},
    {100, 3900, -20.5, 300.25}, // integral ends, results past both ends of a byte
};

// A deterministic spread of 64-bit patterns.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Fills a plane: first the edge values, then in turn raw bit patterns, values near both ends
// of the range and values spread over it.
void Fill(SampleType t, const PlaneView& plane, const Range& r) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> edges = {nan,
                                       inf,
                                       -inf,
                                       -0.0,
                                       0,
                                       1,
                                       -1,
                                       0.5,
                                       -0.5,
                                       127,
                                       128,
                                       -128,
                                       -129,
                                       255,
                                       256,
                                       32767,
                                       32768,
                                       -32768,
                                       -32769,
                                       65535,
                                       65536,
                                       2147483647.0,
                                       2147483648.0,
                                       -2147483648.0,
                                       4294967295.0,
                                       4294967296.0,
                                       9.3e18,
                                       -9.3e18,
                                       1.9e19,
                                       3.4028234663852886e38,
                                       1e300,
                                       -1e300,
                                       std::numeric_limits<double>::denorm_min(),
                                       std::numeric_limits<float>::denorm_min(),
                                       r.in_min,
                                       r.in_max,
                                       std::nextafter(r.in_min, -inf),
                                       std::nextafter(r.in_max, inf),
                                       std::nextafter(r.in_min, inf),
                                       std::nextafter(r.in_max, -inf)};
    int64_t i = 0;
    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x, ++i) {
            char* p = plane.base + plane.vpa[x].column + plane.vpa[y].row;
            const uint64_t h = Mix(static_cast<uint64_t>(i));
            if (i < static_cast<int64_t>(edges.size())) {
                Write(t, p, edges[static_cast<size_t>(i)]);
            } else if (BytesOf(t) <= 2 || h % 4 == 0) {
                // Narrow types: every bit pattern turns up on a plane the size of the table.
                Write(t, p, 0, BytesOf(t) <= 2 ? static_cast<uint64_t>(i) * 40503u : h, true);
            } else if (h % 4 == 1) {
                const double end = (h & 16) != 0 ? r.in_min : r.in_max;
                Write(t, p, std::floor(end) + static_cast<double>(static_cast<int>(h % 7) - 3));
            } else {
                const double u = static_cast<double>(h >> 11) * 0x1.0p-53;
                Write(t, p, r.in_min + (r.in_max - r.in_min) * u);
            }
        }
}

// One plane's storage with its offset table.
struct Plane {
    std::vector<char> bytes;
    std::vector<VpaEntry> vpa;
    PlaneView view() { return PlaneView{bytes.data(), vpa.data(), width, height}; }
    int width = 0, height = 0;
};

enum class Layout { Packed, Scattered };

// Packed: back-to-back samples in rows with a pitch. Scattered: the columns in a permuted order
// with repeats (as a zoom makes them) and the rows upside down, so no fast path applies.
Plane MakePlane(int bytes, int width, int height, Layout layout) {
    Plane p;
    p.width = width;
    p.height = height;
    const int64_t pitch = int64_t{width} * bytes + 24;
    p.bytes.assign(static_cast<size_t>(pitch * height), 0);
    p.vpa.assign(static_cast<size_t>(std::max(width, height)), VpaEntry{0, 0});
    for (int x = 0; x < width; ++x) {
        const int column = layout == Layout::Packed ? x : (x * 5 + x / 3) % width;
        p.vpa[x].column = int64_t{column} * bytes;
    }
    for (int y = 0; y < height; ++y)
        p.vpa[y].row = (layout == Layout::Packed ? y : height - 1 - y) * pitch;
    return p;
}

using orv3d::core::KernelLevel;

const char* LevelName(KernelLevel level) {
    switch (level) {
    case KernelLevel::Plain:
        return "Plain";
    case KernelLevel::Sse2:
        return "Sse2";
    case KernelLevel::Avx2:
        return "Avx2";
    case KernelLevel::Avx512:
        return "Avx512";
    }
    return "Unknown";
}

// One test per kernel level: a level this processor cannot run is reported as skipped, so a
// machine without it shows that its rows went unchecked rather than passing them.
class ScaleKernelLevel : public testing::TestWithParam<KernelLevel> {
protected:
    void SetUp() override {
        if (!orv3d::core::KernelLevelRuns(GetParam()))
            GTEST_SKIP() << "this processor does not run the " << LevelName(GetParam())
                         << " kernels";
    }
};

} // namespace

TEST_P(ScaleKernelLevel, FastPathsMatchThePlainKernel) {
    const KernelLevel level = GetParam();
    for (int from = 0; from < kTypes; ++from) {
        const SampleType s = static_cast<SampleType>(from);
        // Narrow sources take their table paths only on planes at least twice the table's size;
        // byte rows are wide enough for one 64-byte step of the widest lookup and a tail.
        const int width = BytesOf(s) == 2 ? 517 : BytesOf(s) == 1 ? 77 : 37;
        const int height = BytesOf(s) == 2 ? 256 : 16;
        for (const Range& r : kRanges)
            for (Layout in_layout : {Layout::Packed, Layout::Scattered}) {
                Plane src = MakePlane(BytesOf(s), width, height, in_layout);
                Fill(s, src.view(), r);
                for (int to = 0; to < kTypes; ++to) {
                    const SampleType d = static_cast<SampleType>(to);
                    for (Layout out_layout : {Layout::Packed, Layout::Scattered}) {
                        SCOPED_TRACE(testing::Message()
                                     << "types " << from << " -> " << to << ", range [" << r.in_min
                                     << ", " << r.in_max << "] -> [" << r.out_min << ", "
                                     << r.out_max << "], layouts " << static_cast<int>(in_layout)
                                     << static_cast<int>(out_layout));
                        Plane fast = MakePlane(BytesOf(d), width, height, out_layout);
                        Plane plain = MakePlane(BytesOf(d), width, height, out_layout);
                        orv3d::core::ScaleDepthAt(level, s, d, src.view(), r.out_min, r.out_max,
                                                  r.in_min, r.in_max, fast.view());
                        orv3d::core::ScaleDepthReference(s, d, src.view(), r.out_min, r.out_max,
                                                         r.in_min, r.in_max, plain.view());
                        if (fast.bytes == plain.bytes)
                            continue;
                        for (size_t i = 0; i < fast.bytes.size(); ++i)
                            if (fast.bytes[i] != plain.bytes[i]) {
                                ADD_FAILURE() << "first difference at byte " << i;
                                break;
                            }
                    }
                }
            }
    }
}

namespace {

// A packed plane of float samples, one row.
Plane FloatRow(const std::vector<float>& samples) {
    Plane p = MakePlane(4, static_cast<int>(samples.size()), 1, Layout::Packed);
    std::memcpy(p.bytes.data(), samples.data(), samples.size() * 4);
    return p;
}

// Float samples whose linear value lies at and next to every integer the destination can hold
// (and beyond its ends), the input range's ends and their neighbours, NaN and the infinities.
std::vector<float> BoundarySamples(const Range& r, double lowest, double highest) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> out = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.0f, -0.0f};
    const double factor = (r.out_max - r.out_min) / (r.in_max - r.in_min);
    const auto around = [&](float v) {
        float below = v, above = v;
        out.push_back(v);
        for (int k = 0; k < 3; ++k) {
            out.push_back(below = std::nextafter(below, -inf));
            out.push_back(above = std::nextafter(above, inf));
        }
    };
    around(static_cast<float>(r.in_min));
    around(static_cast<float>(r.in_max));
    for (double k = lowest - 2; k <= highest + 2; ++k)
        around(static_cast<float>(r.in_min + (k - r.out_min) / factor));
    return out;
}

template <class D>
void ExpectFloatRowsExact(KernelLevel level, const Range& r, orv3d::core::SampleType d) {
    constexpr double lowest = std::numeric_limits<D>::min(),
                     highest = std::numeric_limits<D>::max();
    std::vector<float> samples = BoundarySamples(r, lowest, highest);
    // And a random sweep across the range and a third beyond each end.
    uint64_t state = 7;
    const double span = r.in_max - r.in_min;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double u = static_cast<double>(state >> 11) * 0x1.0p-53;
        samples.push_back(static_cast<float>(r.in_min - span / 3 + u * span * 5 / 3));
    }
    Plane src = FloatRow(samples);
    Plane fast = MakePlane(sizeof(D), src.width, 1, Layout::Packed);
    Plane rule = MakePlane(sizeof(D), src.width, 1, Layout::Packed);
    orv3d::core::ScaleDepthAt(level, SampleType::Float32, d, src.view(), r.out_min, r.out_max,
                              r.in_min, r.in_max, fast.view());
    orv3d::core::ScaleDepthReference(SampleType::Float32, d, src.view(), r.out_min, r.out_max,
                                     r.in_min, r.in_max, rule.view());
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        D a, b;
        std::memcpy(&a, fast.bytes.data() + i * sizeof(D), sizeof a);
        std::memcpy(&b, rule.bytes.data() + i * sizeof(D), sizeof b);
        if (a != b && differing++ == 0)
            first = i;
    }
    EXPECT_EQ(differing, 0u) << "range [" << r.in_min << ", " << r.in_max << "] -> [" << r.out_min
                             << ", " << r.out_max << "]; first at sample " << std::hexfloat
                             << samples[first];
}

} // namespace

// Single-precision float rows against the double-precision rule, bit for bit, where a float
// result is most likely to truncate differently: next to every integer of the destination.
TEST_P(ScaleKernelLevel, FloatSourcesToNarrowIntegersAreTheRulesBitForBit) {
    const KernelLevel level = GetParam();
    const Range unsigned16[] = {
        {0, 1000, 0, 65535},         // linear values beyond the ends saturate as the ends do
        {500, 1500, 0, 65535},       // a large offset
        {0.3, 777.7, 0.5, 60000.25}, // ends inside the type: samples clamped to the range
        {-20, 20, 65535, 0},         // a falling map
        {0, 1, 0, 65535},            // a large factor
        {300, 1300, 0, 65535},       // an offset with half an integer
        {1000, 2000, 0, 65535},      // an integral offset
        {0, 4095, 0, 65535},         // twelve-bit depths
        {0, 1e-3, 0.75, 70000},      // ends past the type, a fraction at the bottom
    };
    for (const Range& r : unsigned16)
        ExpectFloatRowsExact<uint16_t>(level, r, SampleType::UInt16);
    ExpectFloatRowsExact<int16_t>(level, {-100, 100, -32768, 32767}, SampleType::Int16);
    ExpectFloatRowsExact<int16_t>(level, {0, 4000, -1000.5, 1000.5}, SampleType::Int16);
    ExpectFloatRowsExact<uint8_t>(level, {0, 1000, 0, 255}, SampleType::UInt8);
    ExpectFloatRowsExact<uint8_t>(level, {10.25, 99.75, 3.5, 250.5}, SampleType::UInt8);
    ExpectFloatRowsExact<uint8_t>(level, {300, 1300, 0, 255}, SampleType::UInt8);
    ExpectFloatRowsExact<int8_t>(level, {-5, 5, -128, 127}, SampleType::Int8);
}

INSTANTIATE_TEST_SUITE_P(Levels, ScaleKernelLevel,
                         testing::Values(KernelLevel::Plain, KernelLevel::Sse2, KernelLevel::Avx2,
                                         KernelLevel::Avx512),
                         [](const testing::TestParamInfo<KernelLevel>& info) {
                             return std::string(LevelName(info.param));
                         });
