// Decoding speed: profiles per second at 2048 points for each model's layout, on byte and
// 16-bit planes, beside a hand-vectorised read-and-sum of the frame bytes the profile routine
// reads (the two position lines), measured in the same run. Both report profiles (frames) per
// second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <vector>

#include "frames3d/frames3d.h"
#include "vzxpeakfinder/vzxpeakfinder.h"

namespace {

namespace f3d = simulators::frames3d;
namespace layout = orv3d::vzxpeakfinder::layout;

constexpr int32_t kPoints = 2048;

struct Fixture {
    f3d::Setting setting;
    f3d::Frame generated;
    orv3d::core::Frame* frame = nullptr;
    orv3d_vzx_peak_finder* finder = nullptr;

    Fixture(int32_t model, int32_t datatype) {
        setting.model = model;
        setting.mode = 1;
        setting.datatype = datatype;
        setting.resolution = datatype == 16 ? 2 : 0;
        setting.data_format = model == layout::kF6 || model == layout::kF7 ? 3 : 0;
        setting.points = kPoints;
        setting.image_lines = 16;
        generated = f3d::MakeFrame(setting, f3d::MakePoints(setting, 7));
        orv3d_frame_new_from_pointer(generated.data.data(), generated.width, generated.height, 1,
                                     generated.datatype, generated.column_step, generated.row_step,
                                     0, nullptr, nullptr, nullptr, &frame, nullptr);
        const VzxPeakFinderConfig config = f3d::ConfigOf(setting);
        orv3d_vzx_peak_finder_new_with_parameters(&config, &finder, nullptr);
    }
    ~Fixture() {
        orv3d_vzx_peak_finder_release(finder);
        orv3d_frame_release(frame, nullptr);
    }

    // Byte ranges of the two position lines (rows; on F2 the two columns, read row by row).
    const uint8_t* line(int32_t k) const {
        const int32_t at = setting.image_lines + k;
        const bool columns = setting.model == layout::kF2;
        return generated.data.data() +
               (columns ? at * generated.column_step : at * generated.row_step);
    }
};

void Profile(benchmark::State& state) {
    Fixture f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    std::vector<float> out(kPoints);
    orv3d_error err{};
    for (auto _ : state) {
        if (orv3d_vzx_peak_finder_get_profile(f.finder, f.frame, 0, out.data(), kPoints, 0, &err) !=
            0) {
            state.SkipWithError(err.message);
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(layout::kModelCodes[state.range(0)]);
}

// Sum of the bytes a profile reads, by SSE2 byte sums (_mm_sad_epu8) sixteen bytes at a time:
// the least time in which those bytes can be touched.
uint64_t SumRun(const uint8_t* p, int64_t n) {
    __m128i acc = _mm_setzero_si128();
    int64_t j = 0;
    for (; j + 16 <= n; j += 16)
        acc = _mm_add_epi64(acc,
                            _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j)),
                                         _mm_setzero_si128()));
    uint64_t sum = static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
                   static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
    for (; j < n; ++j)
        sum += p[j];
    return sum;
}

// F2: the sample of each point lies one frame row further; eight samples (one or two bytes
// each) are gathered into a vector and summed by the same byte sums.
uint64_t SumColumn(const uint8_t* p, int64_t step, int64_t bytes, int32_t points) {
    const __m128i keep = bytes == 1 ? _mm_set1_epi16(0xFF) : _mm_set1_epi16(-1);
    __m128i acc = _mm_setzero_si128();
    for (int32_t i = 0; i + 8 <= points; i += 8) {
        __m128i v = _mm_setzero_si128();
        const uint8_t* q = p + i * step;
        uint16_t s[8];
        for (int k = 0; k < 8; ++k)
            std::memcpy(&s[k], q + k * step, 2);
        v = _mm_set_epi16(s[7], s[6], s[5], s[4], s[3], s[2], s[1], s[0]);
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_and_si128(v, keep), _mm_setzero_si128()));
    }
    return static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
}

void ReadAndSum(benchmark::State& state) {
    Fixture f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const layout::Layout& l = f3d::LayoutOf(f.setting);
    const uint8_t* hi = f.line(l.position.line);
    const uint8_t* lo = f.line(l.position.line_lo);
    const bool columns = f.setting.model == layout::kF2;
    const int64_t bytes = f.generated.column_step;
    for (auto _ : state) {
        uint64_t sum = 0;
        if (columns) {
            sum = SumColumn(hi, f.generated.row_step, bytes, kPoints) +
                  SumColumn(lo, f.generated.row_step, bytes, kPoints);
        } else {
            sum = SumRun(hi, kPoints * bytes) + SumRun(lo, kPoints * bytes);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(layout::kModelCodes[state.range(0)]);
}

void Arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"model", "datatype"});
    for (int64_t model = 0; model < layout::kModelCount; ++model)
        for (int64_t datatype : {8, 16})
            b->Args({model, datatype});
}

BENCHMARK(Profile)->Apply(Arguments);
BENCHMARK(ReadAndSum)->Apply(Arguments);

} // namespace

BENCHMARK_MAIN();
