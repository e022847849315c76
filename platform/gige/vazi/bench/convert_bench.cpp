// Bayer 8 to BGRa8 at 2048 x 1088 on one thread: the layer's converter (both filters) beside
// OpenCV's cvtColor in the same run; the ratio of their rates is printed at the end.
#include "vazi/buffer_converter.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <random>

namespace {

constexpr std::uint32_t kWidth = 2048, kHeight = 1088;
double g_rate[3] = {0, 0, 0}; // simple, 3x3, OpenCV: images per second

std::vector<std::uint8_t> mosaic() {
    std::vector<std::uint8_t> m(kWidth * kHeight);
    std::mt19937 random(3);
    for (auto& b : m)
        b = static_cast<std::uint8_t>(random());
    return m;
}

void BM_Converter(benchmark::State& state) {
    const auto filter = static_cast<PvBayerFilter>(state.range(0));
    PvBuffer in, out;
    in.GetImage()->Alloc(kWidth, kHeight, PvPixelBayerRG8);
    const auto m = mosaic();
    std::copy(m.begin(), m.end(), in.GetDataPointer());
    PvBufferConverter converter(1);
    converter.SetBayerFilter(filter);
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.Convert(&in, &out).GetCode());
    state.SetItemsProcessed(state.iterations());
    state.counters["images/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    auto m = mosaic();
    cv::Mat in(kHeight, kWidth, CV_8UC1, m.data()), out;
    for (auto _ : state) {
        // OpenCV names mosaics by their second line: the GenICam RG mosaic is its BG.
        cv::cvtColor(in, out, cv::COLOR_BayerBG2BGRA);
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["images/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Converter)
    ->Arg(PvBayerFilterSimple)
    ->Arg(PvBayerFilter3X3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's rate for the ratios.
class Rates : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            const auto it = r.counters.find("images/s");
            if (it == r.counters.end())
                continue;
            const std::string name = r.benchmark_name();
            const int slot = name.find("OpenCV") != std::string::npos ? 2
                             : name.find("/2") != std::string::npos   ? 1
                                                                      : 0;
            g_rate[slot] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Rates reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_rate[2] > 0)
        std::printf("converter_vs_opencv simple %.2f 3x3 %.2f\n", g_rate[0] / g_rate[2],
                    g_rate[1] / g_rate[2]);
    benchmark::Shutdown();
    return 0;
}
