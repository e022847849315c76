// Histogram counting of Mono8 and Mono16 images at 2048 x 1088 beside cv::calcHist on the same
// data, in Mpixel/s; the ratios (ours / OpenCV, goal >= 1.0) are printed at the end.
#include "histogram_counting.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures countSamples against cv::calcHist on identical random images. The BM_ functions pick a
// sample type and depth for ours() or opencv(), which time their loop and let record() attach a
// pixel rate. Collect copies these rates into g_rate by benchmark name while the console output
// goes on as usual, and main() divides the pairs once the benchmarks have run.
constexpr int kWidth = 2048, kHeight = 1088;
std::map<std::string, double> g_rate; // Mpixel/s by benchmark

// The static image exists once per sample type, and bits counts on the first call alone. Callers
// sharing a T must therefore pass the same depth, as they do here: 8 for uint8_t and 16 for
// uint16_t. The fixed seed repeats the same data in later runs.
template <typename T>
const std::vector<T>& image(int bits) {
    static std::vector<T> data = [bits] {
        std::vector<T> d(static_cast<std::size_t>(kWidth) * kHeight);
        std::mt19937 random(7);
        // Drawn as int because the standard distribution does not support 8-bit types. Both bounds
        // are inclusive, so 8 bits give 0 to 255.
        std::uniform_int_distribution<int> value(0, (1 << bits) - 1);
        for (auto& v : d)
            v = static_cast<T>(value(random));
        return d;
    }();
    return data;
}

void record(benchmark::State& state, const char*) {
    // One iteration counts 2048 x 1088 = 2228224 pixels. Call this after the timing loop, when the
    // iteration count is final; kIsRate then divides by the elapsed time.
    const double pixels =
        static_cast<double>(kWidth) * kHeight * static_cast<double>(state.iterations());
    state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}

template <typename T>
void ours(benchmark::State& state, int bits, const char* name) {
    const auto& data = image<T>(bits);
    // One bin per possible value: 256 for 8 bits, 65536 for 16.
    std::vector<std::uint32_t> bins(1u << bits);
    HistogramInput in;
    in.data = reinterpret_cast<const std::uint8_t*>(data.data());
    in.size = data.size() * sizeof(T);
    in.greyBins = bins.data();
    in.binCount = static_cast<std::uint32_t>(bins.size());
    in.bytesPerSample = sizeof(T);
    for (auto _ : state) {
        countSamples(in);
        benchmark::DoNotOptimize(bins.data());
    }
    record(state, name);
}

template <typename T>
void opencv(benchmark::State& state, int bits, const char* name) {
    // cv::Mat wants a non-const pointer and wraps the pixels without copying; calcHist just reads
    // them.
    auto& data = const_cast<std::vector<T>&>(image<T>(bits));
    const cv::Mat mat(kHeight, kWidth, sizeof(T) == 1 ? CV_8UC1 : CV_16UC1, data.data());
    const int channels[] = {0};
    const int size[] = {1 << bits};
    // OpenCV excludes the upper bound, so 256 rather than 255 makes 256 bins of width one.
    const float range[] = {0, static_cast<float>(1 << bits)};
    const float* ranges[] = {range};
    cv::Mat hist;
    for (auto _ : state) {
        cv::calcHist(&mat, 1, channels, cv::Mat(), hist, 1, size, ranges);
        benchmark::DoNotOptimize(hist.data);
    }
    record(state, name);
}

class Collect : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto it = r.counters.find("Mpixel/s");
            if (it != r.counters.end())
                g_rate[r.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

void BM_Mono8(benchmark::State& s) {
    ours<std::uint8_t>(s, 8, "Mono8");
}
void BM_Mono8_calcHist(benchmark::State& s) {
    opencv<std::uint8_t>(s, 8, "Mono8_calcHist");
}
void BM_Mono16(benchmark::State& s) {
    ours<std::uint16_t>(s, 16, "Mono16");
}
void BM_Mono16_calcHist(benchmark::State& s) {
    opencv<std::uint16_t>(s, 16, "Mono16_calcHist");
}
// The function names become the keys in g_rate, which main() rebuilds from "BM_", the format and
// "_calcHist". Renaming one silently drops its ratio.
BENCHMARK(BM_Mono8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mono8_calcHist)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mono16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mono16_calcHist)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* format : {"Mono8", "Mono16"}) {
        const double a = g_rate[std::string("BM_") + format];
        const double b = g_rate[std::string("BM_") + format + "_calcHist"];
        // A benchmark that did not run, for example because of a filter, reads as 0 from the map.
        // Its ratio is then skipped, which also avoids dividing by zero.
        if (a > 0 && b > 0)
            std::printf("%s histogram / cv::calcHist: %.2f\n", format, a / b);
    }
    return 0;
}
