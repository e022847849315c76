// The scalar steps every width of the depth-scaling kernels shares and falls back to: sample
// loads and stores, the conversion to a destination type, the linear mapping, the per-sample
// reference and the tables of narrow sources. Private to scale_kernels.cpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "pixel_kernels.h"

namespace orv3d::core {

namespace {

template <class T>
T Load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Store(char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// A result converted to the destination type: integers by truncation toward zero, saturated at
// the type's limits, with NaN stored as 0, so that no conversion leaves the type's range. The
// clamping is written as selects so that the compiler can vectorise it.
template <class D>
D Convert(double r) {
    if constexpr (std::is_floating_point_v<D>) {
        return static_cast<D>(r);
    } else if constexpr (sizeof(D) <= 4) {
        constexpr double lo = static_cast<double>(std::numeric_limits<D>::min());
        constexpr double hi = static_cast<double>(std::numeric_limits<D>::max());
        double c = r != r ? 0.0 : r;
        c = c < lo ? lo : c;
        c = c > hi ? hi : c;
        if constexpr (sizeof(D) < 4 || std::is_signed_v<D>)
            return static_cast<D>(static_cast<int32_t>(c));
        else
            return static_cast<D>(static_cast<int64_t>(c));
    } else {
        // 2^63 and 2^64 are the first values past the 64-bit limits.
        constexpr double lo = static_cast<double>(std::numeric_limits<D>::min());
        constexpr double past =
            std::is_signed_v<D> ? 9223372036854775808.0 : 18446744073709551616.0;
        if (r != r)
            return 0;
        if (r <= lo)
            return std::numeric_limits<D>::min();
        if (r >= past)
            return std::numeric_limits<D>::max();
        return static_cast<D>(r);
    }
}

struct Mapping {
    double out_min, out_max, in_min, in_max, factor;

    // Below the range: out_min; above it: out_max; else the linear map. Computed without
    // branches (the linear value has no side effects) so that the loops vectorise.
    template <class D>
    D apply(double v) const {
        const double linear = (v - in_min) * factor + out_min;
        double r = v > in_max ? out_max : linear;
        r = v < in_min ? out_min : r;
        return Convert<D>(r);
    }
};

template <class T>
bool ColumnsPacked(const PlaneView& plane) {
    for (int x = 0; x < plane.width; ++x)
        if (plane.vpa[x].column != static_cast<int64_t>(x * sizeof(T)))
            return false;
    return true;
}

// Runs `op(source row, destination row, packed)` for every row.
template <class S, class D, class Op>
void ForEachRow(const PlaneView& src, const PlaneView& dst, Op op) {
    const bool packed = ColumnsPacked<S>(src) && ColumnsPacked<D>(dst);
    for (int y = 0; y < src.height; ++y)
        op(src.base + src.vpa[y].row, dst.base + dst.vpa[y].row, packed);
}

Mapping MakeMapping(double out_min, double out_max, double in_min, double in_max) {
    double factor = (out_max - out_min) / (in_max - in_min);
    // An empty input range (a constant plane, or one without a finite sample) maps everything
    // inside it to out_min instead of dividing by zero.
    if (!(in_max > in_min))
        factor = 0;
    return Mapping{out_min, out_max, in_min, in_max, factor};
}

// Every sample on its own, through both offset tables: what the faster paths below must match.
template <class S, class D>
void ReferenceKernel(const PlaneView& src, double out_min, double out_max, double in_min,
                     double in_max, const PlaneView& dst) {
    const Mapping m = MakeMapping(out_min, out_max, in_min, in_max);
    for (int y = 0; y < src.height; ++y) {
        const char* s = src.base + src.vpa[y].row;
        char* d = dst.base + dst.vpa[y].row;
        for (int x = 0; x < src.width; ++x)
            Store<D>(d + dst.vpa[x].column,
                     m.apply<D>(static_cast<double>(Load<S>(s + src.vpa[x].column))));
    }
}

// A packed row of a narrow source through its table. Narrow results are gathered into 64-bit
// words and stored once per word; the shifted entries are independent, so the lookups overlap.
template <class S, class D>
void LookUpRow(const D* lut, const char* s, char* d, int width) {
    using U = std::make_unsigned_t<S>;
    int x = 0;
    if constexpr (sizeof(D) <= 2) {
        using Bits = std::conditional_t<sizeof(D) == 1, uint8_t, uint16_t>;
        constexpr int kPerWord = 8 / sizeof(D);
        for (; x + kPerWord <= width; x += kPerWord) {
            const char* in = s + x * sizeof(S);
            const auto part = [&](int k) {
                Bits bits;
                std::memcpy(&bits, &lut[Load<U>(in + k * sizeof(S))], sizeof bits);
                return uint64_t{bits} << (8 * sizeof(D) * k);
            };
            uint64_t word = (part(0) | part(1)) | (part(2) | part(3));
            if constexpr (kPerWord == 8)
                word |= (part(4) | part(5)) | (part(6) | part(7));
            Store<uint64_t>(d + x * sizeof(D), word);
        }
    }
    for (; x < width; ++x)
        Store<D>(d + x * sizeof(D), lut[Load<U>(s + x * sizeof(S))]);
}

// The table of a narrow source, indexed by the sample's bits. Samples below in_min all give
// out_min and those above in_max all give out_max (those tests come first in Mapping::apply), so
// only the samples in between are computed one by one.
template <class S, class D>
void FillTable(const Mapping& m, D* table) {
    using U = std::make_unsigned_t<S>;
    constexpr int64_t kLeast = std::numeric_limits<S>::min();
    constexpr int64_t kPastGreatest = int64_t{std::numeric_limits<S>::max()} + 1;
    const auto index = [](int64_t v) { return static_cast<U>(static_cast<S>(v)); };
    // Every integer below ceil(in_min) is below in_min; every one above floor(in_max), and not
    // below in_min, is above in_max. NaN limits (never passed in) would compute every sample.
    int64_t first = kLeast, past = kPastGreatest;
    if (m.in_min > static_cast<double>(kLeast))
        first = m.in_min < static_cast<double>(kPastGreatest)
                    ? static_cast<int64_t>(std::ceil(m.in_min))
                    : kPastGreatest;
    if (m.in_max < static_cast<double>(kPastGreatest))
        past = m.in_max >= static_cast<double>(kLeast)
                   ? static_cast<int64_t>(std::floor(m.in_max)) + 1
                   : kLeast;
    past = std::max(past, first);
    if (!(m.in_min == m.in_min) || !(m.in_max == m.in_max)) {
        first = kLeast;
        past = kPastGreatest;
    }
    const D below = Convert<D>(m.out_min);
    const D above = Convert<D>(m.out_max);
    for (int64_t v = kLeast; v < first; ++v)
        table[index(v)] = below;
    for (int64_t v = first; v < past; ++v)
        table[index(v)] = m.apply<D>(static_cast<double>(v));
    for (int64_t v = past; v < kPastGreatest; ++v)
        table[index(v)] = above;
}

// The table of the last mapping each thread used for a pair of types: live views scale frame
// after frame with the same ranges, so the table is filled once, not per frame. Per thread, so
// that no lock is taken and no table changes under another thread's lookups.
template <class S, class D>
const D* CachedTable(const Mapping& m) {
    constexpr size_t kValues = size_t{1} << (8 * sizeof(S));
    struct Cache {
        bool filled = false;
        Mapping mapping{};
        std::vector<D> table;
    };
    thread_local Cache cache;
    if (!cache.filled || std::memcmp(&cache.mapping, &m, sizeof m) != 0) {
        cache.table.resize(kValues);
        FillTable<S, D>(m, cache.table.data());
        cache.mapping = m;
        cache.filled = true;
    }
    return cache.table.data();
}

} // namespace

} // namespace orv3d::core
