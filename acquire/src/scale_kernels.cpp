// The depth-scaling kernels: one generic kernel instantiated for every pair of the ten sample
// types, the per-type minimum/maximum search and the full value range of a data type.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "acquire/error.h"
#include "pixel_kernels.h"

namespace orv3d::core {

namespace {

using SampleTypes = std::tuple<int8_t, uint8_t, int16_t, uint16_t, float, int32_t, uint32_t, double,
                               int64_t, uint64_t>;

template <size_t I>
using SampleAt = std::tuple_element_t<I, SampleTypes>;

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

template <class S, class D>
void ScaleDepthKernel(const PlaneView& src, double out_min, double out_max, double in_min,
                      double in_max, const PlaneView& dst) {
    double factor = (out_max - out_min) / (in_max - in_min);
    // An empty input range (a constant plane, or one without a finite sample) maps everything
    // inside it to out_min instead of dividing by zero.
    if (!(in_max > in_min))
        factor = 0;
    const Mapping m{out_min, out_max, in_min, in_max, factor};
    const int width = src.width;
    const int64_t samples = int64_t{src.width} * src.height;

    if constexpr (sizeof(S) <= 2 && std::is_integral_v<S>) {
        // Narrow sources: every possible sample value is mapped once into a table, with the very
        // same arithmetic, when the plane is large enough to repay it.
        constexpr size_t kValues = size_t{1} << (8 * sizeof(S));
        if (samples >= static_cast<int64_t>(kValues) * 2) {
            std::vector<D> table(kValues);
            for (size_t i = 0; i < kValues; ++i) {
                using U = std::make_unsigned_t<S>;
                table[i] = m.apply<D>(static_cast<double>(static_cast<S>(static_cast<U>(i))));
            }
            const D* lut = table.data();
            ForEachRow<S, D>(src, dst, [&](const char* s, char* d, bool packed) {
                using U = std::make_unsigned_t<S>;
                if (packed) {
                    for (int x = 0; x < width; ++x)
                        Store<D>(d + x * sizeof(D), lut[Load<U>(s + x * sizeof(S))]);
                } else {
                    for (int x = 0; x < width; ++x)
                        Store<D>(d + dst.vpa[x].column, lut[Load<U>(s + src.vpa[x].column)]);
                }
            });
            return;
        }
    }
    ForEachRow<S, D>(src, dst, [&](const char* s, char* d, bool packed) {
        if (packed) {
            for (int x = 0; x < width; ++x)
                Store<D>(d + x * sizeof(D),
                         m.apply<D>(static_cast<double>(Load<S>(s + x * sizeof(S)))));
        } else {
            for (int x = 0; x < width; ++x)
                Store<D>(d + dst.vpa[x].column,
                         m.apply<D>(static_cast<double>(Load<S>(s + src.vpa[x].column))));
        }
    });
}

using KernelFn = void (*)(const PlaneView&, double, double, double, double, const PlaneView&);

template <size_t... I>
constexpr auto MakeKernelTable(std::index_sequence<I...>) {
    return std::array<KernelFn, sizeof...(I)>{
        &ScaleDepthKernel<SampleAt<I / kSampleTypeCount>, SampleAt<I % kSampleTypeCount>>...};
}

constexpr auto kKernels =
    MakeKernelTable(std::make_index_sequence<kSampleTypeCount * kSampleTypeCount>{});

template <class S>
std::pair<double, double> MinMaxOf(const PlaneView& plane) {
    double lo, hi;
    if constexpr (std::is_same_v<S, int64_t>) {
        lo = 9223372036854775808.0;
        hi = -9223372036854775808.0;
    } else if constexpr (std::is_same_v<S, uint64_t>) {
        lo = 18446744073709551616.0;
        hi = 0;
    } else {
        lo = static_cast<double>(std::numeric_limits<S>::max());
        hi = static_cast<double>(std::numeric_limits<S>::lowest());
    }
    const bool packed = ColumnsPacked<S>(plane);
    for (int y = 0; y < plane.height; ++y) {
        const char* row = plane.base + plane.vpa[y].row;
        for (int x = 0; x < plane.width; ++x) {
            const double v = static_cast<double>(
                Load<S>(row + (packed ? int64_t(x * sizeof(S)) : plane.vpa[x].column)));
            if constexpr (std::is_floating_point_v<S>)
                if (!std::isfinite(v))
                    continue;
            if (v > hi)
                hi = v;
            if (v < lo)
                lo = v;
        }
    }
    return {lo, hi};
}

template <size_t... I>
constexpr auto MakeMinMaxTable(std::index_sequence<I...>) {
    return std::array<std::pair<double, double> (*)(const PlaneView&), sizeof...(I)>{
        &MinMaxOf<SampleAt<I>>...};
}

constexpr auto kMinMax = MakeMinMaxTable(std::make_index_sequence<kSampleTypeCount>{});

} // namespace

bool SampleTypeOf(int32_t datatype, SampleType& type) {
    const int storage = ((datatype & ORV3D_DATATYPE_BITS_MASK) + 7) / 8 * 8;
    const bool is_float = (datatype & ORV3D_DATATYPE_FLOAT) != 0;
    const bool is_signed = (datatype & ORV3D_DATATYPE_SIGNED) != 0;
    switch (storage) {
    case 8:
        type = is_signed ? SampleType::Int8 : SampleType::UInt8;
        return true;
    case 16:
        type = is_signed ? SampleType::Int16 : SampleType::UInt16;
        return true;
    case 32:
        type = is_float ? SampleType::Float32 : is_signed ? SampleType::Int32 : SampleType::UInt32;
        return true;
    case 64:
        type = is_float ? SampleType::Float64 : is_signed ? SampleType::Int64 : SampleType::UInt64;
        return true;
    default:
        return false;
    }
}

std::pair<double, double> DataTypeRange(int32_t datatype) {
    const int bits = datatype & ORV3D_DATATYPE_BITS_MASK;
    if (bits > 32)
        throw Error(-35, "Depth too high, %dbpp not supported", bits);
    if (datatype & ORV3D_DATATYPE_FLOAT) {
        if (bits != 32)
            throw Error(-35, "Invalid datatype: %d", datatype);
        return {-3.4028234663852886e38, 3.4028234663852886e38};
    }
    if (datatype & ORV3D_DATATYPE_SIGNED)
        return {-std::ldexp(1.0, bits - 1), std::ldexp(1.0, bits - 1) - 1};
    return {0, std::ldexp(1.0, bits) - 1};
}

std::pair<double, double> PlaneMinMax(SampleType type, const PlaneView& plane) {
    return kMinMax[static_cast<size_t>(type)](plane);
}

void ScaleDepth(SampleType from, SampleType to, const PlaneView& src, double out_min,
                double out_max, double in_min, double in_max, const PlaneView& dst) {
    kKernels[static_cast<size_t>(from) * kSampleTypeCount + static_cast<size_t>(to)](
        src, out_min, out_max, in_min, in_max, dst);
}

} // namespace orv3d::core
