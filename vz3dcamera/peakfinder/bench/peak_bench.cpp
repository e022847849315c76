// Decoding speed: profiles per second at 2048 points for each model's layout, on byte and
// 16-bit planes, beside a plain read-and-sum of the frame bytes the profile routine reads (the
// two position lines), measured in the same run. Both report profiles (frames) per second.
#include <benchmark/benchmark.h>

#include <cstring>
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

void ReadAndSum(benchmark::State& state) {
    Fixture f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const layout::Layout& l = f3d::LayoutOf(f.setting);
    const uint8_t* hi = f.line(l.position.line);
    const uint8_t* lo = f.line(l.position.line_lo);
    const bool columns = f.setting.model == layout::kF2;
    const int64_t step = columns ? f.generated.row_step : f.generated.column_step;
    const int64_t bytes = f.generated.column_step;
    for (auto _ : state) {
        uint64_t sum = 0;
        if (columns) {
            // F2: the samples of a peak column lie one row apart.
            for (int32_t i = 0; i < kPoints; ++i)
                for (int64_t b = 0; b < bytes; ++b)
                    sum += static_cast<uint64_t>(hi[i * step + b]) + lo[i * step + b];
        } else {
            // F3..F7: a peak row is one run of bytes.
            const int64_t n = kPoints * bytes;
            for (int64_t j = 0; j < n; ++j)
                sum += static_cast<uint64_t>(hi[j]) + lo[j];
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
