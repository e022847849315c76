// Frame assembly of one GigE buffer (the end-marker scan and the copy of each frame into a block of
// its own, frames made and released) beside a memcpy of the buffer's bytes, in the same run; the
// last line gives assembly's speed as a share of memcpy's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "frame_assembly.h"

namespace {

using namespace orv3d::core::driver;

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1088;
constexpr int32_t kFrames = 4;

std::vector<uint8_t> Buffer() {
    std::vector<uint8_t> b(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i * 13 + 5);
    return b;
}

void FrameAssembly(benchmark::State& state) {
    const auto buffer = Buffer();
    FrameLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.row_step = kWidth;
    layout.rows_per_frame = kHeight / kFrames;
    layout.frames_per_buffer = kFrames;
    std::deque<orv3d::driver::FrameRef> queue;
    for (auto _ : state) {
        const auto a = AssembleFrames(buffer.data(), buffer.size(), layout, queue);
        if (a.queued != kFrames) {
            state.SkipWithError("the buffer did not give its frames");
            break;
        }
        queue.clear();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}

void Memcpy(benchmark::State& state) {
    const auto buffer = Buffer();
    std::vector<uint8_t> target(buffer.size());
    for (auto _ : state) {
        std::memcpy(target.data(), buffer.data(), buffer.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}

// The console report, with each run's bytes per second kept for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.counters.count("bytes_per_second") != 0)
                rates_[r.benchmark_name()] = r.counters.at("bytes_per_second");
        ConsoleReporter::ReportRuns(runs);
    }
    double rate(const std::string& name) const {
        auto it = rates_.find(name);
        return it != rates_.end() ? static_cast<double>(it->second) : 0;
    }

private:
    std::map<std::string, double> rates_;
};

} // namespace

BENCHMARK(FrameAssembly);
BENCHMARK(Memcpy);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double memcpy_rate = reporter.rate("Memcpy");
    if (memcpy_rate > 0)
        std::printf("assembly of a %d x %d buffer of %d frames: %.2f of memcpy's speed\n", kWidth,
                    kHeight, kFrames, reporter.rate("FrameAssembly") / memcpy_rate);
    benchmark::Shutdown();
    return 0;
}
