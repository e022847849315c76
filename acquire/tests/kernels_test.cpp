// The exported kernels: depth scaling of every type pair against a double reference, non-finite
// samples and empty ranges, and the offset tables of zoom views.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "acquire/frame.h"
#include "test_support.h"

using acquire_test::FrameRef;
using acquire_test::Get;
using acquire_test::Put;
using acquire_test::StaleRecord;
using orv3d::core::Frame;

namespace {

// Sample addresses of one plane, with its table fetched once.
struct PlaneAccess {
    // The base and table pointers are borrowed from the frame and not freed here, so the frame
    // must outlive the accessor.
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    PlaneAccess(Frame* f, int p) { orv3d_frame_get_vpa(f, p, &base, &vpa, nullptr); }
    // One table serves both axes: entry x supplies the column offset and entry y the row offset.
    // Going through the table is what lets the same loops read a view, whose samples need not lie
    // where plain width arithmetic would put them.
    const char* operator()(int x, int y) const { return base + vpa[x].column + vpa[y].row; }
};

// Pairs a datatype code with the storage the helpers need to read and write it. Floating types
// also carry is_signed, so Source gives them negative values; code that picks a C++ type must
// therefore test is_float first.
struct TypeCase {
    int datatype;
    int bytes;
    bool is_float;
    bool is_signed;
};

// The low byte of a code is its bit count, and bytes is the sample that holds it: 12 and 0x10a (10
// bits) both occupy two bytes. A new row is paired with every other one as source and as
// destination.
const TypeCase kTypes[] = {
    {0x108, 1, false, true}, {8, 1, false, false},   {0x110, 2, false, true},
    {16, 2, false, false},   {0x320, 4, true, true}, {0x120, 4, false, true},
    {32, 4, false, false},   {0x340, 8, true, true}, {0x140, 8, false, true},
    {64, 8, false, false},   {12, 2, false, false},  {0x10a, 2, false, true},
};

// Reads and writes a sample of the given type as a double.
double ReadAs(const TypeCase& t, const char* p) {
    // Only widths 1, 2, 4 and 8 occur in kTypes, so the default branch means eight bytes. A double
    // holds 64-bit integers exactly only up to 2^53, which is ample for the small values used
    // here.
    switch (t.bytes) {
    case 1:
        return t.is_signed ? double(*reinterpret_cast<const int8_t*>(p))
                           : double(*reinterpret_cast<const uint8_t*>(p));
    case 2:
        return t.is_signed ? double(*reinterpret_cast<const int16_t*>(p))
                           : double(*reinterpret_cast<const uint16_t*>(p));
    case 4:
        // is_float has to be asked before is_signed: a float row sets both, and the other order
        // would read its bits as an int32_t.
        return t.is_float    ? double(*reinterpret_cast<const float*>(p))
               : t.is_signed ? double(*reinterpret_cast<const int32_t*>(p))
                             : double(*reinterpret_cast<const uint32_t*>(p));
    default:
        return t.is_float    ? *reinterpret_cast<const double*>(p)
               : t.is_signed ? double(*reinterpret_cast<const int64_t*>(p))
                             : double(*reinterpret_cast<const uint64_t*>(p));
    }
}

// The casts cut fractions toward zero, and converting a value outside an integer type's range is
// undefined, so callers must pass values that fit. Source stays within -40 to 80 for signed
// integers and 0 to 120 for unsigned ones.
void WriteAs(const TypeCase& t, char* p, double v) {
    switch (t.bytes) {
    case 1:
        if (t.is_signed)
            *reinterpret_cast<int8_t*>(p) = static_cast<int8_t>(v);
        else
            *reinterpret_cast<uint8_t*>(p) = static_cast<uint8_t>(v);
        break;
    case 2:
        if (t.is_signed)
            *reinterpret_cast<int16_t*>(p) = static_cast<int16_t>(v);
        else
            *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(v);
        break;
    case 4:
        if (t.is_float)
            *reinterpret_cast<float*>(p) = static_cast<float>(v);
        else if (t.is_signed)
            *reinterpret_cast<int32_t*>(p) = static_cast<int32_t>(v);
        else
            *reinterpret_cast<uint32_t*>(p) = static_cast<uint32_t>(v);
        break;
    default:
        if (t.is_float)
            *reinterpret_cast<double*>(p) = v;
        else if (t.is_signed)
            *reinterpret_cast<int64_t*>(p) = static_cast<int64_t>(v);
        else
            *reinterpret_cast<uint64_t*>(p) = static_cast<uint64_t>(v);
    }
}

// The straightforward mapping of one value, converted as the destination stores it.
double Reference(const TypeCase& to, double v, double imin, double imax, double omin, double omax) {
    double r;
    // Values outside the input range clamp to the output ends. The range must not be empty,
    // because the last branch divides by its width. The scale factor is formed before the
    // multiplication; since results are compared exactly, regrouping the formula could change the
    // last bit and fail the test.
    if (v < imin)
        r = omin;
    else if (v > imax)
        r = omax;
    else
        r = (v - imin) * ((omax - omin) / (imax - imin)) + omin;
    // A float destination rounds to single precision before widening back, and integers drop the
    // fraction. With input -10 to 90 and output 3 to 100 the factor is 0.97, so 80 becomes 90 *
    // 0.97 + 3 = 90.3 and is stored as 90 in an integer type.
    if (to.is_float)
        return to.bytes == 4 ? double(static_cast<float>(r)) : r;
    return std::trunc(r);
}

// A frame of the given type whose samples cover values in [0, 120] (and below 0 when signed),
// with fractions for floating types.
FrameRef Source(const TypeCase& t, int width, int height, int planes) {
    // The creation check below is an EXPECT because the fatal ASSERT macros return without a
    // value, which a function returning a FrameRef cannot do.
    FrameRef f;
    EXPECT_EQ(orv3d_frame_new_with_datatype(width, height, planes, t.datatype, f.out(), nullptr),
              0);
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The remainder keeps v within 0 to 120, and the shift by 40 keeps signed values
                // within int8_t. For x=1, y=2, p=1 the sum is 7 + 26 + 5 = 38, giving 38 unsigned,
                // -2 signed and -1.63 floating. The p term makes the planes differ, so their own
                // ranges differ too.
                double v = (x * 7 + y * 13 + p * 5) % 121;
                if (t.is_signed)
                    v -= 40;
                if (t.is_float)
                    v += 0.37;
                WriteAs(t, acquire_test::Sample(f.get(), p, x, y), v);
            }
    return f;
}

} // namespace

// Every pair of sample types against the reference, both with a given input range and with the
// planes' own ranges, on a small frame (direct path) and a large one (table path for narrow
// sources), through the frame itself and through a sub-frame view.
TEST(ScaleDepth, EveryTypePairAgainstReference) {
    // Both ends fit even the one-byte signed type, so no destination saturates here; saturation
    // has its own case further down.
    const double omin = 3, omax = 100;
    for (const TypeCase& from : kTypes)
        for (const TypeCase& to : kTypes)
            for (int size : {6, 520})
                for (bool given : {true, false}) {
                    // The table path only exists for narrow sources and needs a large plane.
                    if (size > 6 && (from.bytes > 2 || !given))
                        continue;
                    // The trace names the type pair and the size in each failure below, since the
                    // assertions themselves show only coordinates and values.
                    SCOPED_TRACE(testing::Message()
                                 << std::hex << from.datatype << " -> " << to.datatype << std::dec
                                 << " size " << size << (given ? " given" : " own range"));
                    // The small planes hold 30 samples and the large ones 156000.
                    const int height = size == 6 ? 5 : 300;
                    FrameRef src = Source(from, size, height, 2);
                    FrameRef view;
                    int32_t area[4] = {1, 2, size - 1, height - 1};
                    ASSERT_EQ(orv3d_frame_new_subframe(src.get(), area, view.out(), nullptr), 0);
                    // This range is narrower than the source values, so both clamps are exercised:
                    // signed sources go down to -40, and unsigned ones exceed 90 even in the small
                    // frame, where the last sample of plane 1 is 35 + 52 + 5 = 92.
                    const double in_min = -10, in_max = 90;
                    double used_min = 0, used_max = 0;
                    // The view shares this loop with its parent, so one set of checks covers both;
                    // out is a fresh reference on each pass.
                    for (Frame* input : {src.get(), view.get()}) {
                        FrameRef out;
                        orv3d_error e = StaleRecord();
                        ASSERT_EQ(orv3d_frame_new_scale_depth(
                                      input, to.datatype, given ? &in_min : nullptr,
                                      given ? &in_max : nullptr, &omin, &omax, out.out(), &used_min,
                                      &used_max, &e),
                                  0)
                            << e.message;
                        // A successful call must leave code 0 in the record it was handed.
                        EXPECT_EQ(e.code, 0);
                        // The size comes from the input, because the view is smaller than src.
                        const int w = orv3d_frame_get_width(input, nullptr);
                        const int h = orv3d_frame_get_height(input, nullptr);
                        for (int p = 0; p < 2; ++p) {
                            const PlaneAccess in(input, p);
                            const PlaneAccess result(out.get(), p);
                            double lo = in_min, hi = in_max;
                            if (!given) {
                                // Without a given range each plane is scaled by its own extremes,
                                // so they are recomputed per plane. Starting from the infinities
                                // lets the first sample set both ends.
                                lo = INFINITY;
                                hi = -INFINITY;
                                for (int y = 0; y < h; ++y)
                                    for (int x = 0; x < w; ++x) {
                                        const double v = ReadAs(from, in(x, y));
                                        lo = std::min(lo, v);
                                        hi = std::max(hi, v);
                                    }
                            }
                            // At most three mismatches are reported per plane; both loop
                            // conditions test the count, so a broken kernel does not flood the log
                            // with thousands of lines.
                            int bad = 0;
                            for (int y = 0; y < h && bad < 3; ++y)
                                for (int x = 0; x < w && bad < 3; ++x) {
                                    const double v = ReadAs(from, in(x, y));
                                    const double got = ReadAs(to, result(x, y));
                                    const double want = Reference(to, v, lo, hi, omin, omax);
                                    // The comparison is exact, without a tolerance, even for
                                    // floating destinations: the kernel has to round just as
                                    // Reference does.
                                    if (got != want) {
                                        ++bad;
                                        ADD_FAILURE()
                                            << "plane " << p << " (" << x << ", " << y << ") " << v
                                            << " gave " << got << ", expected " << want;
                                    }
                                }
                            // The call has one pair of used bounds for all planes, and it must
                            // hold those of the last one. In the small frame an unsigned plane 0
                            // spans 0 to 87 and plane 1 spans 5 to 92, so reporting the wrong
                            // plane shows up.
                            if (p == 1) {
                                EXPECT_EQ(used_min, lo);
                                EXPECT_EQ(used_max, hi);
                            }
                        }
                        // The output must keep the exact code asked for, such as 12, and not the
                        // 16 of the same storage width.
                        EXPECT_EQ(orv3d_frame_get_data_type(out.get(), 1, nullptr), to.datatype);
                    }
                }
}

// Checks how absent bounds are filled in: a missing input range becomes the plane's own, a missing
// output range the full range of the destination type.
TEST(ScaleDepth, RangesOfTheSpecifiedCases) {
    FrameRef f;
    ASSERT_EQ(orv3d_frame_new_with_datatype(4, 1, 1, 16, f.out(), nullptr), 0);
    const uint16_t values[4] = {50, 2000, 600, 100};
    for (int x = 0; x < 4; ++x)
        Put<uint16_t>(f.get(), 0, x, 0, values[x]);

    // With 100 to 1100 mapped to 0 to 255, 50 and 2000 clamp to the ends, and 600 gives 500 *
    // 0.255 = 127.5, stored as 127.
    const double in_min = 100, in_max = 1100;
    FrameRef given;
    ASSERT_EQ(orv3d_frame_new_scale_depth(f.get(), 8, &in_min, &in_max, nullptr, nullptr,
                                          given.out(), nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(Get<uint8_t>(given.get(), 0, 0, 0), 0);
    EXPECT_EQ(Get<uint8_t>(given.get(), 0, 1, 0), 255);
    EXPECT_EQ(Get<uint8_t>(given.get(), 0, 2, 0), 127);

    // Only the upper input bound is passed. Half a range counts as none, so the plane's own 50 to
    // 2000 is used and reported; 600 then gives 550 * 255 / 1950 = 71.9, stored as 71.
    FrameRef own;
    double used_min = 0, used_max = 0;
    ASSERT_EQ(orv3d_frame_new_scale_depth(f.get(), 8, nullptr, &in_max, nullptr, nullptr, own.out(),
                                          &used_min, &used_max, nullptr),
              0);
    EXPECT_EQ(used_min, 50);
    EXPECT_EQ(used_max, 2000);
    EXPECT_EQ(Get<uint8_t>(own.get(), 0, 0, 0), 0);
    EXPECT_EQ(Get<uint8_t>(own.get(), 0, 1, 0), 255);
    EXPECT_EQ(Get<uint8_t>(own.get(), 0, 2, 0), static_cast<uint8_t>(550.0 * 255 / 1950));

    // For a signed destination the default output starts at the type's negative minimum, so the
    // smallest sample, 50, lands on -32768 and not on 0.
    FrameRef s16;
    ASSERT_EQ(orv3d_frame_new_scale_depth(f.get(), 0x110, nullptr, nullptr, nullptr, nullptr,
                                          s16.out(), nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(Get<int16_t>(s16.get(), 0, 0, 0), -32768);
    EXPECT_EQ(Get<int16_t>(s16.get(), 0, 1, 0), 32767);

    FrameRef f32;
    ASSERT_EQ(orv3d_frame_new_scale_depth(f.get(), 0x320, nullptr, nullptr, nullptr, nullptr,
                                          f32.out(), nullptr, nullptr, nullptr),
              0);
    // The default minimum of a float destination is the lowest finite float, not the smallest
    // positive one.
    EXPECT_EQ(Get<float>(f32.get(), 0, 0, 0), -3.4028234663852886e38f);

    // A 64-bit destination has no default output range, so both bounds must be passed; the
    // Failures test covers the refusal without them.
    const double zero = 0, one = 1;
    FrameRef f64;
    ASSERT_EQ(orv3d_frame_new_scale_depth(f.get(), 0x340, nullptr, nullptr, &zero, &one, f64.out(),
                                          nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(Get<double>(f64.get(), 0, 1, 0), 1.0);
    EXPECT_EQ(Get<double>(f64.get(), 0, 0, 0), 0.0);
}

TEST(ScaleDepth, NonFiniteSamplesAndEmptyRanges) {
    FrameRef f;
    ASSERT_EQ(orv3d_frame_new_with_datatype(4, 1, 1, 0x320, f.out(), nullptr), 0);
    const float values[4] = {NAN, 2.5f, INFINITY, -1.5f};
    for (int x = 0; x < 4; ++x)
        Put<float>(f.get(), 0, x, 0, values[x]);
    FrameRef out;
    double used_min = 0, used_max = 0;
    ASSERT_EQ(orv3d_frame_new_scale_depth(f.get(), 8, nullptr, nullptr, nullptr, nullptr, out.out(),
                                          &used_min, &used_max, nullptr),
              0);
    // Only finite samples count toward the own range. Were the infinity included, the span would
    // be infinite and the finite samples could not be spread over the output.
    EXPECT_EQ(used_min, -1.5);
    EXPECT_EQ(used_max, 2.5);
    EXPECT_EQ(Get<uint8_t>(out.get(), 0, 0, 0), 0); // NaN is stored as 0
    EXPECT_EQ(Get<uint8_t>(out.get(), 0, 1, 0), 255);
    // Infinity is left out of the range but still mapped: it lies above 2.5 and clamps to the
    // output maximum.
    EXPECT_EQ(Get<uint8_t>(out.get(), 0, 2, 0), 255);
    EXPECT_EQ(Get<uint8_t>(out.get(), 0, 3, 0), 0);

    // A constant plane has an empty own range: everything maps to the output minimum.
    FrameRef flat;
    ASSERT_EQ(orv3d_frame_new_with_datatype(3, 3, 1, 16, flat.out(), nullptr), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            Put<uint16_t>(flat.get(), 0, x, y, 77);
    // A minimum of 10 tells a mapped result apart from a buffer that merely holds zeros. An empty
    // range found in the plane is accepted like this, while an empty range passed by the caller is
    // refused with -35.
    const double omin = 10, omax = 20;
    FrameRef flat_out;
    ASSERT_EQ(orv3d_frame_new_scale_depth(flat.get(), 8, nullptr, nullptr, &omin, &omax,
                                          flat_out.out(), nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(Get<uint8_t>(flat_out.get(), 0, 2, 2), 10);

    // A plane without any finite sample.
    for (int x = 0; x < 4; ++x)
        Put<float>(f.get(), 0, x, 0, NAN);
    FrameRef nan_out;
    ASSERT_EQ(orv3d_frame_new_scale_depth(f.get(), 0x120, nullptr, nullptr, nullptr, nullptr,
                                          nan_out.out(), nullptr, nullptr, nullptr),
              0);
    // NaN becomes 0 even though the default int32_t output range starts far below zero, so the
    // stored value is not simply the output minimum.
    EXPECT_EQ(Get<int32_t>(nan_out.get(), 0, 0, 0), 0);

    // Output ranges wider than the destination type saturate.
    const double wide_min = -1e30, wide_max = 1e30, lo = 0, hi = 1;
    // Samples 0 and 1 sit on the two ends of the input range and map to -1e30 and 1e30. Converting
    // those straight to int16_t would be undefined, so the kernel has to clamp before it converts.
    Put<float>(f.get(), 0, 0, 0, 0.0f);
    Put<float>(f.get(), 0, 1, 0, 1.0f);
    FrameRef sat;
    ASSERT_EQ(orv3d_frame_new_scale_depth(f.get(), 0x110, &lo, &hi, &wide_min, &wide_max, sat.out(),
                                          nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(Get<int16_t>(sat.get(), 0, 0, 0), -32768);
    EXPECT_EQ(Get<int16_t>(sat.get(), 0, 1, 0), 32767);
}

// Each row makes one call fail and fixes its code and exact message, and the loop then checks that
// the outputs were left alone.
TEST(ScaleDepth, Failures) {
    FrameRef f;
    ASSERT_EQ(orv3d_frame_new_with_datatype(4, 2, 1, 16, f.out(), nullptr), 0);
    FrameRef f24;
    ASSERT_EQ(orv3d_frame_new_with_datatype(4, 2, 1, 24, f24.out(), nullptr), 0);
    const double one = 1, two = 2, nan = NAN, inf = INFINITY;
    // The frame pointers are borrowed from f and f24, and a null bound stands for an omitted
    // argument.
    struct Case {
        Frame* frame;
        int datatype;
        const double *in_min, *in_max, *out_min, *out_max;
        int code;
        const char* text;
    };
    // Unlike a half input range, a half output range is an error. The 64-bit rows fail only for
    // want of an output range. A 24-bit frame can be created but is rejected both as source and as
    // destination. In the last row datatype 0 makes the row width 0 bytes, so with the output
    // range given the call fails in the allocation.
    const Case cases[] = {
        {f.get(), 8, nullptr, nullptr, &one, nullptr, -35,
         "Both input min/max have to be either set or zero"},
        {f.get(), 0x340, nullptr, nullptr, nullptr, nullptr, -35,
         "Depth too high, 64bpp not supported"},
        {f.get(), 64, nullptr, nullptr, nullptr, nullptr, -35,
         "Depth too high, 64bpp not supported"},
        {f.get(), 0x310, nullptr, nullptr, nullptr, nullptr, -35, "Invalid datatype: 784"},
        {f24.get(), 8, nullptr, nullptr, nullptr, nullptr, -4,
         "Cannot process plane of data type: uint 24bits"},
        {f.get(), 24, nullptr, nullptr, &one, &two, -4, "Cannot process plane of data type: 24"},
        {f.get(), 8, &one, &one, nullptr, nullptr, -35, "Invalid input range (1.000000, 1.000000)"},
        {f.get(), 8, &nan, &two, nullptr, nullptr, -35, "Invalid input range (nan, 2.000000)"},
        {f.get(), 8, &one, &two, &one, &inf, -35, "Invalid output range (1.000000, inf)"},
        {f.get(), 0, nullptr, nullptr, &one, &two, -2, "Cannot allocate (w*h*p) 0*2*1=0 bytes"},
    };
    for (const Case& c : cases) {
        Frame* out = nullptr;
        // 42 and 43 are marker values: a failing call must not write the used bounds.
        double used_min = 42, used_max = 43;
        orv3d_error e = StaleRecord();
        EXPECT_EQ(orv3d_frame_new_scale_depth(c.frame, c.datatype, c.in_min, c.in_max, c.out_min,
                                              c.out_max, &out, &used_min, &used_max, &e),
                  c.code)
            << c.text;
        EXPECT_STREQ(e.message, c.text);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(used_min, 42);
        EXPECT_EQ(used_max, 43);
    }
}

TEST(Zoom, TablesOfTheView) {
    FrameRef f;
    ASSERT_EQ(orv3d_frame_new(640, 480, 1, f.out(), nullptr), 0);
    // The cast wraps modulo 256, but neighbouring columns still differ by 1 and neighbouring rows
    // by 3, so an offset that is one step out changes the value read.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            Put<uint8_t>(f.get(), 0, x, y, static_cast<uint8_t>(x + 3 * y));
    FrameRef half;
    ASSERT_EQ(orv3d_frame_new_from_frame_with_zoom(f.get(), 0.5f, half.out(), nullptr), 0);
    EXPECT_EQ(orv3d_frame_get_width(half.get(), nullptr), 320);
    EXPECT_EQ(orv3d_frame_get_height(half.get(), nullptr), 240);
    // At zoom 0.5 the view steps two source samples at a time: column 5 reads column 10, and row
    // 239 reads row 478.
    for (int j : {0, 1, 100, 239})
        EXPECT_EQ(Get<uint8_t>(half.get(), 0, 5, j), Get<uint8_t>(f.get(), 0, 10, 2 * j));

    // Zero and negative factors, negative infinity included, are not errors; they give a view of
    // the original size.
    for (float z : {0.0f, -1.0f, -INFINITY}) {
        FrameRef same;
        ASSERT_EQ(orv3d_frame_new_from_frame_with_zoom(f.get(), z, same.out(), nullptr), 0);
        EXPECT_EQ(orv3d_frame_get_width(same.get(), nullptr), 640);
        EXPECT_EQ(Get<uint8_t>(same.get(), 0, 639, 479), Get<uint8_t>(f.get(), 0, 639, 479));
    }

    // Only column 0 of plane 1 is filled, each sample with its row number. Reading plane 1 shows
    // that the zoom tables are set up beyond the first plane.
    FrameRef small;
    ASSERT_EQ(orv3d_frame_new(3, 3, 2, small.out(), nullptr), 0);
    for (int y = 0; y < 3; ++y)
        Put<uint8_t>(small.get(), 1, 0, y, static_cast<uint8_t>(y));
    FrameRef twice;
    ASSERT_EQ(orv3d_frame_new_from_frame_with_zoom(small.get(), 2, twice.out(), nullptr), 0);
    EXPECT_EQ(orv3d_frame_get_width(twice.get(), nullptr), 6);
    EXPECT_EQ(orv3d_frame_get_height(twice.get(), nullptr), 6);
    // Each source row appears twice. The reads use view column 1, which at zoom 2 still falls on
    // source column 0, the only one filled.
    const int rows[6] = {0, 0, 1, 1, 2, 2};
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(Get<uint8_t>(twice.get(), 1, 1, j), rows[j]);

    // A zoom whose sums pass the last row stays on it.
    FrameRef odd;
    ASSERT_EQ(orv3d_frame_new_from_frame_with_zoom(small.get(), 2.9f, odd.out(), nullptr), 0);
    // The size is cut, not rounded: 3 * 2.9 = 8.7 gives 8 rows.
    EXPECT_EQ(orv3d_frame_get_height(odd.get(), nullptr), 8);
    EXPECT_EQ(Get<uint8_t>(odd.get(), 1, 0, 7), 2);
}

// These factors are refused because no valid size follows from them. 3e8 is finite, but 10 * 3e8 =
// 3e9 exceeds the largest 32-bit int. NaN needs a check of its own, since it compares false with
// everything and would slip past a test for zero or less.
TEST(Zoom, FactorsWithoutAView) {
    FrameRef f;
    ASSERT_EQ(orv3d_frame_new(10, 10, 1, f.out(), nullptr), 0);
    for (float z : {NAN, INFINITY, 1e30f, 3e8f}) {
        Frame* out = nullptr;
        orv3d_error e = StaleRecord();
        EXPECT_EQ(orv3d_frame_new_from_frame_with_zoom(f.get(), z, &out, &e), -35) << z;
        // Only the fixed part of the message is matched, so the test does not depend on the rest
        // of the text.
        EXPECT_NE(std::string(e.message).find("Invalid zoom factor"), std::string::npos);
        EXPECT_EQ(out, nullptr);
    }
}
