// The range of a map's values over its filled rows, and its grey and hue pictures, computed in
// stripes on several threads.
#include "vz3dsuite/range_map_colors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/utility.hpp>

#include "codecs/workers.h"
#include "orv3d/client/range_map.h"
#include "plane_access.h"

namespace vz3dsuite {

namespace {

bool HasData(float v) {
    return v != 0.0f && std::isfinite(v);
}

uint8_t ToByte(float channel) {
    return static_cast<uint8_t>(channel * 255.0f);
}

} // namespace

namespace {

// The smallest and largest value with data of `rows`, four at a time.
ValueRange RangeOfRows(const std::vector<orv3d::Profile>& rows, const cv::Range& part) {
    constexpr float kMax = std::numeric_limits<float>::max();
    constexpr float kLowest = std::numeric_limits<float>::lowest();
    ValueRange range{kMax, kLowest};
    const cv::v_float32x4 zero = cv::v_setzero_f32(), top = cv::v_setall_f32(kMax),
                          bottom = cv::v_setall_f32(kLowest);
    for (int32_t r = part.start; r < part.end; ++r) {
        const float* values = rows[static_cast<size_t>(r)].values();
        const int32_t length = rows[static_cast<size_t>(r)].length();
        cv::v_float32x4 lo = top, hi = bottom;
        int32_t c = 0;
        for (; c + 4 <= length; c += 4) {
            const cv::v_float32x4 v = cv::v_load(values + c);
            // No data: 0, or not finite (NaN fails every comparison).
            const cv::v_float32x4 data = (v != zero) & (cv::v_abs(v) <= top);
            lo = cv::v_min(lo, cv::v_select(data, v, top));
            hi = cv::v_max(hi, cv::v_select(data, v, bottom));
        }
        range.lo = std::min(range.lo, cv::v_reduce_min(lo));
        range.hi = std::max(range.hi, cv::v_reduce_max(hi));
        for (; c < length; ++c)
            if (HasData(values[c])) {
                range.lo = std::min(range.lo, values[c]);
                range.hi = std::max(range.hi, values[c]);
            }
    }
    return range;
}

// The filled rows, taken in this thread: the library's handles are not for several threads.
std::vector<orv3d::Profile> FilledRows(const orv3d::RangeMap& map) {
    const int32_t height = map.count_profiles();
    std::vector<orv3d::Profile> rows;
    rows.reserve(static_cast<size_t>(std::max(height, 0)));
    for (int32_t r = 0; r < height; ++r)
        rows.push_back(map.get_profile(r));
    return rows;
}

// Rows are independent: a large map is worked on by several threads, in stripes of 64 rows, on
// the process's worker set, whose hand-overs are locks of ours (the thread pool behind OpenCV's
// parallel loops orders its workers in ways the thread sanitizer cannot see).
void ForStripes(size_t rows, const std::function<void(const cv::Range&)>& work) {
    const int count = static_cast<int>(rows);
    const int stripes = std::max(1, count / 64);
    const int threads =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, stripes);
    codecs::parallelFor(stripes, threads, [&](int s) {
        work(cv::Range(static_cast<int>(int64_t(s) * count / stripes),
                       static_cast<int>(int64_t(s + 1) * count / stripes)));
    });
}

ValueRange RangeOfAll(const std::vector<orv3d::Profile>& rows) {
    ValueRange range{std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()};
    std::mutex lock;
    ForStripes(rows.size(), [&](const cv::Range& part) {
        const ValueRange mine = RangeOfRows(rows, part);
        std::lock_guard held(lock);
        range.lo = std::min(range.lo, mine.lo);
        range.hi = std::max(range.hi, mine.hi);
    });
    return range;
}

} // namespace

ValueRange GetRangeMapValueRange(const orv3d::RangeMap& map) {
    return RangeOfAll(FilledRows(map));
}

namespace {

// The hue of a level: 255 red, 0 blue with a little green.
Rgb HueRgb(int level) {
    const float h = static_cast<float>(255 - level) * 226.0f / 255.0f / 60.0f;
    const int s = static_cast<int>(std::floor(h)) % 6;
    const float f = h - static_cast<float>(s);
    switch (s) {
    case 0:
        return {ToByte(1.0f), ToByte(f), 0};
    case 1:
        return {ToByte(1.0f - f), ToByte(1.0f), 0};
    case 2:
        return {0, ToByte(1.0f), ToByte(f)};
    case 3:
        return {0, ToByte(1.0f - f), ToByte(1.0f)};
    case 4:
        return {ToByte(f), 0, ToByte(1.0f)};
    default:
        return {ToByte(1.0f), 0, ToByte(1.0f - f)};
    }
}

const std::array<Rgb, 256>& HueTable() {
    static const std::array<Rgb, 256> table = [] {
        std::array<Rgb, 256> t{};
        for (int level = 0; level < 256; ++level)
            t[static_cast<size_t>(level)] = HueRgb(level);
        return t;
    }();
    return table;
}

// The level of a value with data.
int Level(float v, ValueRange range) {
    if (!(range.hi > range.lo))
        return 0;
    v = std::max(std::min(v, range.hi), range.lo);
    const float scaled = (v - range.lo) * 255.0f / (range.hi - range.lo);
    // A range wider than a float holds gives an infinite step: such a point is the top.
    return std::isfinite(scaled) ? static_cast<int>(scaled) & 0xff : 255;
}

// Whether the plane's samples of a row are consecutive bytes, so a row is written directly.
bool ColumnsContiguous(const PlaneAccess& plane, int32_t width) {
    for (int32_t x = 1; x < width; ++x)
        if (plane.vpa[x].column != plane.vpa[0].column + x)
            return false;
    return true;
}

// Four points at a time, as RangeMapColor does one: the same operations in the same order, so
// the bytes are the same (levels 0..255 need hue sextants 0 to 3 only).
struct HueConstants {
    cv::v_float32x4 zero = cv::v_setzero_f32();
    cv::v_float32x4 top = cv::v_setall_f32(std::numeric_limits<float>::max());
    cv::v_float32x4 lo, hi, spread;
    cv::v_float32x4 one = cv::v_setall_f32(1.0f), c255 = cv::v_setall_f32(255.0f),
                    c226 = cv::v_setall_f32(226.0f), c60 = cv::v_setall_f32(60.0f);
    cv::v_int32x4 byte = cv::v_setall_s32(0xff), i255 = cv::v_setall_s32(255);
    cv::v_int32x4 s0 = cv::v_setall_s32(0), s1 = cv::v_setall_s32(1), s2 = cv::v_setall_s32(2),
                  s3 = cv::v_setall_s32(3);
    explicit HueConstants(ValueRange range)
        : lo(cv::v_setall_f32(range.lo)), hi(cv::v_setall_f32(range.hi)),
          spread(cv::v_setall_f32(range.hi - range.lo)) {}
};

struct Channels {
    cv::v_int32x4 red, green, blue;
};

cv::v_float32x4 Pick(const cv::v_int32x4& mask, const cv::v_float32x4& a,
                     const cv::v_float32x4& b) {
    return cv::v_select(cv::v_reinterpret_as_f32(mask), a, b);
}

Channels HueChannels(const cv::v_float32x4& v, const HueConstants& k) {
    // No data: 0, or not finite (NaN fails every comparison).
    const cv::v_int32x4 data = cv::v_reinterpret_as_s32((v != k.zero) & (cv::v_abs(v) <= k.top));
    const cv::v_float32x4 clamped = cv::v_max(cv::v_min(v, k.hi), k.lo);
    const cv::v_float32x4 scaled = (clamped - k.lo) * k.c255 / k.spread;
    const cv::v_int32x4 level = cv::v_trunc(scaled) & k.byte;
    const cv::v_float32x4 h = cv::v_cvt_f32(k.i255 - level) * k.c226 / k.c255 / k.c60;
    const cv::v_int32x4 s = cv::v_floor(h);
    const cv::v_float32x4 f = h - cv::v_cvt_f32(s);
    const cv::v_float32x4 rest = k.one - f, none = k.zero, full = k.one;
    const cv::v_float32x4 red = Pick(s == k.s0, full, Pick(s == k.s1, rest, none));
    const cv::v_float32x4 green = Pick(s == k.s0, f, Pick(s == k.s3, rest, full));
    const cv::v_float32x4 blue = Pick(s == k.s2, f, Pick(s == k.s3, full, none));
    return {cv::v_trunc(red * k.c255) & data, cv::v_trunc(green * k.c255) & data,
            cv::v_trunc(blue * k.c255) & data};
}

} // namespace

Rgb RangeMapColor(float v, ValueRange range) {
    if (!HasData(v))
        return {};
    return HueTable()[static_cast<size_t>(Level(v, range))];
}

orv3d::Frame ColorizeRangeMap(const orv3d::RangeMap& map) {
    const int32_t width = map.get_profiles_length();
    const int32_t height = map.count_profiles();
    orv3d::Frame frame(width, height, 3, ORV3D_DATATYPE_UINT8);
    const std::vector<orv3d::Profile> rows = FilledRows(map);
    for (const orv3d::Profile& row : rows)
        if (row.length() < width)
            throw std::out_of_range("profile's index not valid");
    const ValueRange range = RangeOfAll(rows);
    const PlaneAccess red(frame, 0), green(frame, 1), blue(frame, 2);
    const bool contiguous = ColumnsContiguous(red, width) && ColumnsContiguous(green, width) &&
                            ColumnsContiguous(blue, width);
    const float span = range.hi - range.lo;
    // No span (one value, no data) or one wider than a float holds: the rule point by point.
    const bool direct =
        contiguous && range.hi > range.lo && std::abs(span) <= std::numeric_limits<float>::max();
    const HueConstants k4(range);
    const auto paint = [&](const cv::Range& part) {
        for (int32_t r = part.start; r < part.end; ++r) {
            const float* values = rows[static_cast<size_t>(r)].values();
            if (!direct) {
                for (int32_t c = 0; c < width; ++c) {
                    const Rgb rgb = RangeMapColor(values[c], range);
                    *const_cast<char*>(red.at(c, r)) = static_cast<char>(rgb.red);
                    *const_cast<char*>(green.at(c, r)) = static_cast<char>(rgb.green);
                    *const_cast<char*>(blue.at(c, r)) = static_cast<char>(rgb.blue);
                }
                continue;
            }
            auto* rr = reinterpret_cast<unsigned char*>(const_cast<char*>(red.at(0, r)));
            auto* gg = reinterpret_cast<unsigned char*>(const_cast<char*>(green.at(0, r)));
            auto* bb = reinterpret_cast<unsigned char*>(const_cast<char*>(blue.at(0, r)));
            int32_t c = 0;
            for (; c + 16 <= width; c += 16) {
                Channels q[4];
                for (int k = 0; k < 4; ++k)
                    q[k] = HueChannels(cv::v_load(values + c + 4 * k), k4);
                cv::v_store(rr + c, cv::v_pack_u(cv::v_pack(q[0].red, q[1].red),
                                                 cv::v_pack(q[2].red, q[3].red)));
                cv::v_store(gg + c, cv::v_pack_u(cv::v_pack(q[0].green, q[1].green),
                                                 cv::v_pack(q[2].green, q[3].green)));
                cv::v_store(bb + c, cv::v_pack_u(cv::v_pack(q[0].blue, q[1].blue),
                                                 cv::v_pack(q[2].blue, q[3].blue)));
            }
            for (; c < width; ++c) {
                const Rgb rgb = RangeMapColor(values[c], range);
                rr[c] = rgb.red;
                gg[c] = rgb.green;
                bb[c] = rgb.blue;
            }
        }
    };
    ForStripes(static_cast<size_t>(std::max(height, 0)), paint);
    return frame;
}

orv3d::Frame GrayRangeMap(const orv3d::RangeMap& map) {
    const orv3d::Frame values = map.get_frame();
    orv3d::Frame::Handle out = nullptr;
    orv3d::client::Record e;
    // No input range: the library takes the smallest and largest finite value.
    orv3d_frame_new_scale_depth(values.handle(), ORV3D_DATATYPE_UINT8, nullptr, nullptr, nullptr,
                                nullptr, &out, nullptr, nullptr, e.get());
    e.check();
    return orv3d::Frame(out);
}

orv3d::Frame ConvertRangeMap(const orv3d::RangeMap& map, int32_t mode) {
    return mode == 1 ? GrayRangeMap(map) : ColorizeRangeMap(map);
}

} // namespace vz3dsuite
