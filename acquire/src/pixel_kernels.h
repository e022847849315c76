#pragma once
// The sample types of the pixel kernels and what a kernel sees of one plane.
#include <cstdint>
#include <utility>

#include "acquire/frame.h"

namespace orv3d::core {

enum class SampleType {
    Int8,
    UInt8,
    Int16,
    UInt16,
    Float32,
    Int32,
    UInt32,
    Float64,
    Int64,
    UInt64
};
inline constexpr int kSampleTypeCount = 10;

// The sample type of a data type, chosen by its storage size and flags; false for storage sizes
// the kernels do not handle (24, 40, 48, 56 bits).
bool SampleTypeOf(int32_t datatype, SampleType& type);

struct PlaneView {
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// The full value range of a data type; throws orv3d::Error -35 beyond 32 bits and for floating
// types other than 32 bits.
std::pair<double, double> DataTypeRange(int32_t datatype);

// The least and greatest finite sample of a plane (the start values when there is none).
std::pair<double, double> PlaneMinMax(SampleType type, const PlaneView& plane);

// The instruction sets the depth-scaling kernels are built for, slowest first. Every level
// stores the same bits; the faster ones only take wider steps. Avx512 needs the F, BW, DQ and VL
// sets (its byte lookup VBMI as well, else it takes the AVX2 one).
enum class KernelLevel { Plain, Sse2, Avx2, Avx512 };

// The fastest level this processor runs.
KernelLevel BestKernelLevel();

// Whether this processor runs `level`.
bool KernelLevelRuns(KernelLevel level);

// Maps every sample of `src` from [in_min, in_max] to [out_min, out_max] into `dst` (same size),
// at the best level.
void ScaleDepth(SampleType from, SampleType to, const PlaneView& src, double out_min,
                double out_max, double in_min, double in_max, const PlaneView& dst);

// ScaleDepth at a chosen level, which must run here.
void ScaleDepthAt(KernelLevel level, SampleType from, SampleType to, const PlaneView& src,
                  double out_min, double out_max, double in_min, double in_max,
                  const PlaneView& dst);

// The same mapping, one sample at a time through both offset tables: the plain form that the
// table, packed-row and vector paths of ScaleDepth must match bit for bit.
void ScaleDepthReference(SampleType from, SampleType to, const PlaneView& src, double out_min,
                         double out_max, double in_min, double in_max, const PlaneView& dst);

} // namespace orv3d::core
