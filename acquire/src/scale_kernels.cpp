// The depth-scaling kernels: one generic kernel instantiated for every pair of the ten sample
// types, which picks the rows of the widest instruction set the processor runs
// (scale_kernels_sse2.h, scale_kernels_avx2.h, scale_kernels_avx512.h, falling back to the
// scalar steps of scale_kernels_scalar.h), the per-type minimum/maximum search and the full value
// range of a data type.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>
#include <vector>

#include "acquire/error.h"
#include "pixel_kernels.h"
#include "scale_kernels_avx2.h"
#include "scale_kernels_avx512.h"
#include "scale_kernels_scalar.h"
#include "scale_kernels_sse2.h"

namespace orv3d::core {

namespace {

using SampleTypes = std::tuple<int8_t, uint8_t, int16_t, uint16_t, float, int32_t, uint32_t, double,
                               int64_t, uint64_t>;

// The position in SampleTypes serves as the type's number: the tables below are built by position
// but indexed with the value of a SampleType. Reordering one list without the other would select
// kernels that read samples with the wrong type.
template <size_t I>
using SampleAt = std::tuple_element_t<I, SampleTypes>;

// Whether the AVX2 rows compute a pair faster than a table lookup would: everything but byte
// to byte, whose table fits sixteen shuffles (measured; gathers from the tables were slower
// than computing).
template <class S, class D>
constexpr bool kComputeBeatsTable = !(sizeof(S) == 1 && sizeof(D) == 1);

// Tries the row routines from the most specialised to the most general. Each branch that accepts
// the pair of types and the mapping handles the whole plane and returns; a refusal falls through
// to the next. `level` is trusted here, so it must be one for which KernelLevelRuns returns true.
template <class S, class D>
void ScaleDepthKernel(const PlaneView& src, double out_min, double out_max, double in_min,
                      double in_max, const PlaneView& dst, KernelLevel level) {
    const Mapping m = MakeMapping(out_min, out_max, in_min, in_max);
    const int width = src.width;
    // Widened before multiplying, since a plane of 50000 by 50000 has 2500000000 samples, more
    // than a 32-bit int holds.
    const int64_t samples = int64_t{src.width} * src.height;
    // A row whose samples are not packed: each through both offset tables, by the rule.
    const auto scatteredRow = [&](const char* s, char* d) {
        for (int x = 0; x < width; ++x)
            Store<D>(d + dst.vpa[x].column,
                     m.apply<D>(static_cast<double>(Load<S>(s + src.vpa[x].column))));
    };

#if defined(VZ_HAVE_AVX2_KERNELS)
    // Decided at compile time, so the vector rows are instantiated only for pairs of types they
    // support.
    if constexpr (kAvx2Source<S> && kVectorDestination<D>) {
        const bool wide = level == KernelLevel::Avx512;
        // Byte to byte is the one kind of pair turned away by the second half of this test; it
        // goes on to the table lookup further down.
        if ((level == KernelLevel::Avx2 || wide) &&
            (!std::is_integral_v<S> || sizeof(S) > 2 || kComputeBeatsTable<S, D>)) {
            if constexpr (std::is_integral_v<S> && sizeof(S) <= 2 &&
                          (std::is_same_v<D, float> || std::is_same_v<D, uint8_t> ||
                           std::is_same_v<D, uint16_t>)) {
                // FMA is asked for separately because the Avx2 level does not include it. When
                // proven() returns null for this mapping, the branches below take over.
                if (HasFma())
                    if (const SingleRows<D>* rows = SingleRows<D>::template proven<S>(m)) {
                        ForEachRow<S, D>(src, dst, [&](const char* s, char* d, bool packed) {
                            if (packed && wide) {
                                SingleRow512<S, D>(*rows, s, d, width);
                            } else if (packed) {
                                rows->template row<S>(s, d, width);
                            } else {
                                // Scattered samples go through the same `rows` object as the
                                // packed ones, so a row's layout does not change which rule maps
                                // it. The cast to int32_t loses nothing, as these sources have at
                                // most 16 bits.
                                for (int x = 0; x < width; ++x)
                                    Store<D>(d + dst.vpa[x].column,
                                             rows->apply(static_cast<int32_t>(
                                                 Load<S>(s + src.vpa[x].column))));
                            }
                        });
                        return;
                    }
            }
            if constexpr (std::is_same_v<S, float> && std::is_integral_v<D> &&
                          std::is_unsigned_v<D> && sizeof(D) <= 2) {
                UnsignedFloatRows rows;
                // The Avx512 level already requires FMA, so only the Avx2 level has to ask. The
                // row routines need `rows` filled in, and a false result from the preparation
                // means they must not be used for this mapping.
                if ((wide || HasFma()) && PrepareUnsignedFloatRows<D>(m, rows)) {
                    ForEachRow<S, D>(src, dst, [&](const char* s, char* d, bool packed) {
                        if (packed && wide)
                            UnsignedFloatRow512<D>(rows, m, s, d, width);
                        else if (packed)
                            UnsignedFloatRowAvx2<D>(rows, m, s, d, width);
                        else
                            scatteredRow(s, d);
                    });
                    return;
                }
            }
            // Reached by signed destinations of 8 or 16 bits, and by unsigned ones whose mapping
            // the branch above refused. It has no AVX2 form, so at that level the general rows at
            // the end of this block do the work.
            if constexpr (std::is_same_v<S, float> && std::is_integral_v<D> && sizeof(D) <= 2) {
                FloatRows rows;
                if (wide && PrepareFloatRows<D>(m, rows)) {
                    ForEachRow<S, D>(src, dst, [&](const char* s, char* d, bool packed) {
                        if (packed)
                            FloatRow512<D>(rows, m, s, d, width);
                        else
                            scatteredRow(s, d);
                    });
                    return;
                }
            }
            if constexpr (std::is_integral_v<S> && sizeof(S) <= 2) {
                // Small integer sources may use the integer rows only if the mapping fits them;
                // otherwise the general rows below are used.
                if (Avx2IntegerRows::fits(m)) {
                    if (wide)
                        VectorKernel<S, D, Avx512IntegerRows, Avx2Rows>(m, src, dst);
                    else
                        VectorKernel<S, D, Avx2IntegerRows>(m, src, dst);
                    return;
                }
            }
            if (wide)
                VectorKernel<S, D, Avx512Rows, Avx2Rows>(m, src, dst);
            else
                VectorKernel<S, D, Avx2Rows>(m, src, dst);
            // Nothing that entered this block gets past this point, so with AVX2 or AVX-512 the
            // table below serves only pairs that the block's conditions turned away.
            return;
        }
    }
#endif
    if constexpr (sizeof(S) <= 2 && std::is_integral_v<S>) {
        // Narrow sources: every possible sample value is mapped once into a table, with the very
        // same arithmetic, when the plane is large enough to repay it.
        constexpr size_t kValues = size_t{1} << (8 * sizeof(S));
        // The table pays off from two samples per entry: 512 samples for 8-bit sources, 131072 for
        // 16-bit ones. A 16-bit plane of 512 by 256 just reaches that, while one of 640 by 200,
        // with 128000 samples, is computed directly.
        if (samples >= static_cast<int64_t>(kValues) * 2) {
            const D* lut = CachedTable<S, D>(m);
            ForEachRow<S, D>(src, dst, [&](const char* s, char* d, bool packed) {
                using U = std::make_unsigned_t<S>;
                if (packed) {
#if defined(VZ_HAVE_AVX2_KERNELS)
                    if constexpr (sizeof(S) == 1 && sizeof(D) == 1) {
                        // VBMI is not among the features KernelLevelRuns demands for Avx512, so it
                        // is checked here. Without it the AVX2 lookup is used instead.
                        if (level == KernelLevel::Avx512 && HasVbmi())
                            return LookUpBytesVbmi(reinterpret_cast<const uint8_t*>(lut), s, d,
                                                   width);
                        if (level == KernelLevel::Avx2 || level == KernelLevel::Avx512)
                            return LookUpBytesAvx2(reinterpret_cast<const uint8_t*>(lut), s, d,
                                                   width);
                    }

#endif
                    LookUpRow<S, D>(lut, s, d, width);
                } else {
                    // The table is indexed by the sample's bit pattern, read as unsigned. An
                    // int8_t of -1 therefore selects entry 255 instead of an address before the
                    // table.
                    for (int x = 0; x < width; ++x)
                        Store<D>(d + dst.vpa[x].column, lut[Load<U>(s + src.vpa[x].column)]);
                }
            });
            return;
        }
    }
#if defined(__SSE2__)
    if constexpr (kVectorSource<S> && kVectorDestination<D>) {
        // The AVX levels come here too, for what the blocks above left over, such as a byte to
        // byte plane of fewer than 512 samples.
        if (level != KernelLevel::Plain) {
            VectorKernel<S, D, Sse2Rows>(m, src, dst);
            return;
        }
    }
#endif
    // The scalar fallback: every sample goes through the mapping in double precision. Packed rows
    // compute their offsets from x and skip the offset tables.
    ForEachRow<S, D>(src, dst, [&](const char* s, char* d, bool packed) {
        if (packed) {
            for (int x = 0; x < width; ++x)
                Store<D>(d + x * sizeof(D),
                         m.apply<D>(static_cast<double>(Load<S>(s + x * sizeof(S)))));
        } else {
            scatteredRow(s, d);
        }
    });
}

using KernelFn = void (*)(const PlaneView&, double, double, double, double, const PlaneView&,
                          KernelLevel);
using ReferenceFn = void (*)(const PlaneView&, double, double, double, double, const PlaneView&);

// Flattens the source and destination types into one index, source first. With ten types, entry 14
// has source 14 / 10 = 1, uint8_t, and destination 14 % 10 = 4, float. ScaleDepthAt computes the
// same index, so both must change together.
template <size_t... I>
constexpr auto MakeKernelTable(std::index_sequence<I...>) {
    return std::array<KernelFn, sizeof...(I)>{
        &ScaleDepthKernel<SampleAt<I / kSampleTypeCount>, SampleAt<I % kSampleTypeCount>>...};
}

constexpr auto kKernels =
    MakeKernelTable(std::make_index_sequence<kSampleTypeCount * kSampleTypeCount>{});

// Uses the same index layout as the kernel table, so one pair of types finds its entry at the same
// place in both.
template <size_t... I>
constexpr auto MakeReferenceTable(std::index_sequence<I...>) {
    return std::array<ReferenceFn, sizeof...(I)>{
        &ReferenceKernel<SampleAt<I / kSampleTypeCount>, SampleAt<I % kSampleTypeCount>>...};
}

constexpr auto kReferenceKernels =
    MakeReferenceTable(std::make_index_sequence<kSampleTypeCount * kSampleTypeCount>{});

// Finds the smallest and largest sample as doubles. The bounds start reversed, so a plane that is
// empty or has no finite sample returns a minimum above its maximum, which callers can test for.
// Integers beyond 2^53 may be rounded: 9007199254740993 counts as 9007199254740992.
template <class S>
std::pair<double, double> MinMaxOf(const PlaneView& plane) {
    double lo, hi;
    // The largest int64_t, 2^63 - 1, has no exact double and rounds to 2^63. Starting there still
    // gives the right minimum for a plane filled with that value, because its samples round the
    // same way. The unsigned case does the same with 2^64.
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
            // An infinity would otherwise become one of the bounds. A NaN is skipped as well.
            if constexpr (std::is_floating_point_v<S>)
                if (!std::isfinite(v))
                    continue;
            // Two separate tests, not an else: the first sample has to replace both starting
            // values. A plane holding only 7 gives {7, 7}; with an else the minimum would stay at
            // its starting value.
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

// Chooses the type that samples are stored as, not their exact depth. On false, `type` is left
// unset.
bool SampleTypeOf(int32_t datatype, SampleType& type) {
    // Rounds up to whole bytes: 12 bits give (12 + 7) / 8 * 8 = 16, while 24 stays 24 and matches
    // no case.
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

// Works from the exact depth, unlike SampleTypeOf: 12 unsigned bits give 0 to 4095 and 12 signed
// bits give -2048 to 2047, although both are stored in 16. Depths over 32 throw, which rules out
// 64-bit floats too.
std::pair<double, double> DataTypeRange(int32_t datatype) {
    const int bits = datatype & ORV3D_DATATYPE_BITS_MASK;
    if (bits > 32)
        throw Error(-35, "Depth too high, %dbpp not supported", bits);
    if (datatype & ORV3D_DATATYPE_FLOAT) {
        if (bits != 32)
            throw Error(-35, "Invalid datatype: %d", datatype);
        // The largest finite float and its negative, written as doubles.
        return {-3.4028234663852886e38, 3.4028234663852886e38};
    }
    if (datatype & ORV3D_DATATYPE_SIGNED)
        return {-std::ldexp(1.0, bits - 1), std::ldexp(1.0, bits - 1) - 1};
    return {0, std::ldexp(1.0, bits) - 1};
}

// `type` indexes the table without a check, so it has to be a valid SampleType, for instance one
// set by SampleTypeOf after it returned true.
std::pair<double, double> PlaneMinMax(SampleType type, const PlaneView& plane) {
    return kMinMax[static_cast<size_t>(type)](plane);
}

KernelLevel BestKernelLevel() {
    // The processor is asked once, on the first call; the language makes this initialisation safe
    // when several threads arrive together. Levels are tried from widest to narrowest, so the
    // first that runs is the best.
    static const KernelLevel best = [] {
        for (KernelLevel level : {KernelLevel::Avx512, KernelLevel::Avx2, KernelLevel::Sse2})
            if (KernelLevelRuns(level))
                return level;
        return KernelLevel::Plain;
    }();
    return best;
}

bool KernelLevelRuns(KernelLevel level) {
    switch (level) {
    case KernelLevel::Plain:
        return true;
    case KernelLevel::Sse2:
#if defined(__SSE2__)
        // Settled at compile time: a build that targets SSE2 cannot run on a processor without it
        // anyway.
        return true;
#else
        return false;
#endif
    case KernelLevel::Avx2:
#if defined(VZ_HAVE_AVX2_KERNELS)
        // Fills in the data that __builtin_cpu_supports reads. It matters when this function is
        // reached before constructors have run, and calling it again is harmless.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    case KernelLevel::Avx512:
#if defined(VZ_HAVE_AVX2_KERNELS)
        __builtin_cpu_init();
        // All five features must be present. FMA is part of the list because ScaleDepthKernel uses
        // its AVX-512 float rows without asking for it again.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("fma");
#else
        return false;
#endif
    }
    return false;
}

// Runs the kernel at a level the caller picks and does not check it: a level the processor lacks
// would execute illegal instructions. KernelLevelRuns has to be asked first. The output range
// comes before the input range in the arguments, and all four are doubles, so the compiler will
// not notice a swap.
void ScaleDepthAt(KernelLevel level, SampleType from, SampleType to, const PlaneView& src,
                  double out_min, double out_max, double in_min, double in_max,
                  const PlaneView& dst) {
    kKernels[static_cast<size_t>(from) * kSampleTypeCount + static_cast<size_t>(to)](
        src, out_min, out_max, in_min, in_max, dst, level);
}

void ScaleDepth(SampleType from, SampleType to, const PlaneView& src, double out_min,
                double out_max, double in_min, double in_max, const PlaneView& dst) {
    ScaleDepthAt(BestKernelLevel(), from, to, src, out_min, out_max, in_min, in_max, dst);
}

// Takes the same arguments as ScaleDepth but goes through ReferenceKernel, which receives no
// level, so the instruction set chosen by BestKernelLevel has no influence on it.
void ScaleDepthReference(SampleType from, SampleType to, const PlaneView& src, double out_min,
                         double out_max, double in_min, double in_max, const PlaneView& dst) {
    kReferenceKernels[static_cast<size_t>(from) * kSampleTypeCount + static_cast<size_t>(to)](
        src, out_min, out_max, in_min, in_max, dst);
}

} // namespace orv3d::core
