// The viewer's picture functions at 1024 x 1024, each beside OpenCV's counterpart in the same
// run, and the AVI writer beside fwrite of the same bytes; each pair's ratio is printed.
#include "avi_writer.h"
#include "pixels.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace {

// Times our picture functions and OpenCV's on pictures of the same size and kind, then prints how
// the two compare. PAIR defines and registers two benchmarks whose names differ only in the part
// after the last underscore. RatioReporter relies on that naming to bring the two times together,
// and prints the ratios once the runs are over. The AVI pair is written out by hand but follows
// the same naming.
constexpr int W = 1024, H = 1024;

// The upper bound of randu is exclusive: 16-bit pictures hold 0 to 4095, so that a division by 16
// fits a byte (4095 / 16 = 255.9), and the others hold 0 to 255.
cv::Mat random(int type) {
    cv::Mat m(H, W, type);
    cv::randu(m, 0, type == CV_16UC1 ? 4096 : 256);
    return m;
}

// Made at the first call and kept for the whole run, so both sides of a pair read the same pixels.
const cv::Mat& grey() {
    static const cv::Mat m = random(CV_8UC1);
    return m;
}

// The preprocessor splits arguments at commas outside parentheses, braces or not. The second block
// is taken as __VA_ARGS__ so that it may hold such commas, as in "size = 256, channel = 0"; the
// first block must have none.
#define PAIR(name, ours, ...)                                                                      \
    void BM_##name##_ours(benchmark::State& s) {                                                   \
        ours;                                                                                      \
    }                                                                                              \
    void BM_##name##_opencv(benchmark::State& s) {                                                 \
        __VA_ARGS__;                                                                               \
    }                                                                                              \
    BENCHMARK(BM_##name##_ours)->Unit(benchmark::kMicrosecond);                                    \
    BENCHMARK(BM_##name##_opencv)->Unit(benchmark::kMicrosecond);

// The 4 stands beside a scale of 1/16, as 2 to the power 4 is 16. Sources are made before the loop
// and so are not timed, and an empty OpenCV target is allocated in the first pass and reused after
// it.
PAIR(
    shift16To8,
    {
        const cv::Mat src = random(CV_16UC1);
        cv::Mat dst(H, W, CV_8UC1);
        for (auto _ : s)
            shift16To8(src.ptr<uint16_t>(), dst.data, W, H, 4);
        benchmark::DoNotOptimize(dst.data);
    },
    {
        const cv::Mat src = random(CV_16UC1);
        cv::Mat dst;
        for (auto _ : s)
            cv::convertScaleAbs(src, dst, 1.0 / 16);
        benchmark::DoNotOptimize(dst.data);
    })

PAIR(
    rgb24ToRgb32,
    {
        const cv::Mat src = random(CV_8UC3);
        cv::Mat dst(H, W, CV_8UC4);
        for (auto _ : s)
            rgb24ToRgb32(src.data, dst.data, W, H);
        benchmark::DoNotOptimize(dst.data);
    },
    {
        const cv::Mat src = random(CV_8UC3);
        cv::Mat dst;
        for (auto _ : s)
            cv::cvtColor(src, dst, cv::COLOR_BGR2BGRA);
        benchmark::DoNotOptimize(dst.data);
    })

PAIR(
    toBottomUp0,
    {
        cv::Mat dst(H, W, CV_8UC1);
        for (auto _ : s)
            toBottomUp0(grey().data, dst.data, W, H);
    },
    {
        cv::Mat dst;
        for (auto _ : s)
            cv::flip(grey(), dst, 0);
    })

PAIR(
    toBottomUp90,
    {
        cv::Mat dst(W, H, CV_8UC1);
        for (auto _ : s)
            toBottomUp90(grey().data, dst.data, W, H);
    },
    {
        cv::Mat dst;
        for (auto _ : s)
            cv::rotate(grey(), dst, cv::ROTATE_90_COUNTERCLOCKWISE);
    })

PAIR(
    toBottomUp180,
    {
        cv::Mat dst(H, W, CV_8UC1);
        for (auto _ : s)
            toBottomUp180(grey().data, dst.data, W, H);
    },
    {
        cv::Mat dst;
        for (auto _ : s)
            cv::flip(grey(), dst, 1);
    })

PAIR(
    toBottomUp270,
    {
        cv::Mat dst(W, H, CV_8UC1);
        for (auto _ : s)
            toBottomUp270(grey().data, dst.data, W, H);
    },
    {
        cv::Mat dst;
        for (auto _ : s)
            cv::rotate(grey(), dst, cv::ROTATE_90_CLOCKWISE);
    })

PAIR(
    replicatePixels,
    {
        const cv::Mat src = random(CV_8UC4)(cv::Rect(0, 0, 102, 102)).clone();
        cv::Mat dst(1020, 1020, CV_8UC4);
        for (auto _ : s)
            replicatePixels(src.ptr<uint32_t>(), dst.ptr<uint32_t>(), 102, 102, 10);
    },
    {
        const cv::Mat src = random(CV_8UC4)(cv::Rect(0, 0, 102, 102)).clone();
        cv::Mat dst;
        for (auto _ : s)
            cv::resize(src, dst, cv::Size(1020, 1020), 0, 0, cv::INTER_NEAREST);
    })

PAIR(
    countHistogram,
    {
        uint32_t counters[256];
        for (auto _ : s) {
            // Cleared inside the timed loop because calcHist, which does not accumulate by
            // default, also starts from zero in each pass.
            std::fill(std::begin(counters), std::end(counters), 0);
            countHistogram(grey().data, W, H, counters, 3);
            benchmark::DoNotOptimize(counters);
        }
    },
    {
        cv::Mat hist;
        const int size = 256, channel = 0;
        const float range[] = {0, 256};
        const float* ranges[] = {range};
        for (auto _ : s)
            cv::calcHist(&grey(), 1, &channel, cv::Mat(), hist, 1, &size, ranges);
    })

PAIR(
    roiMeanDifference,
    {
        const cv::Mat other = random(CV_8UC1);
        for (auto _ : s)
            benchmark::DoNotOptimize(roiMeanDifference(grey().data, other.data, W, H, 0, 0, W, H));
    },
    {
        const cv::Mat other = random(CV_8UC1);
        cv::Mat diff;
        for (auto _ : s) {
            // OpenCV's side takes two steps, a difference picture and then its mean. The region
            // given to ours is the whole picture, so both cover the same pixels.
            cv::absdiff(grey(), other, diff);
            benchmark::DoNotOptimize(cv::mean(diff));
        }
    })

std::string tempFile(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// One pass is a whole recording of 16 frames, so the headers, the index and the replacement of the
// target at close are part of the time.
void BM_aviWriter_ours(benchmark::State& s) {
    const std::string file = tempFile("zentavo_bench.avi");
    for (auto _ : s) {
        AviWriter avi;
        // Rate over scale is the frame rate: 2500 / 100 = 25 frames a second.
        avi.open(file, W, H, 2500, 100);
        for (int k = 0; k < 16; ++k)
            avi.writeFrame(k, grey().data, W, H);
        avi.close();
    }
    std::filesystem::remove(file);
}
void BM_aviWriter_fwrite(benchmark::State& s) {
    const std::string file = tempFile("zentavo_bench.raw");
    for (auto _ : s) {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        // The same 16 x 1048576 = 16777216 bytes of pixels as the AVI file, without headers or
        // index.
        for (int k = 0; k < 16; ++k)
            std::fwrite(grey().data, 1, size_t(W) * H, f);
        // Closing flushes what stdio still buffers, so it belongs inside the timed loop.
        std::fclose(f);
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_aviWriter_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_aviWriter_fwrite)->Unit(benchmark::kMillisecond);

// Prints each pair as reference time / our time (above 1: ours is faster).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            const auto at = name.rfind('_');
            // For "BM_toBottomUp90_ours" the last underscore is at 15: the 12 characters from 3 on
            // give the key "toBottomUp90", the rest the kind "ours". The time is in the
            // benchmark's own unit, so both sides of a pair must be registered with the same one.
            times_[name.substr(3, at - 3)][name.substr(at + 1)] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // With 300 for the reference and 150 for ours the line says 2.00. A pair whose own side
        // did not run, for instance because of a filter, prints nothing.
        for (const auto& [name, t] : times_) {
            auto ours = t.find("ours");
            for (const auto& [kind, time] : t)
                if (kind != "ours" && ours != t.end() && ours->second > 0)
                    std::printf("ratio %s: %.2f\n", name.c_str(), time / ours->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // One thread each: our functions run on the GUI thread alone.
    cv::setNumThreads(1);
    RatioReporter reporter;
    // The reporter passed here takes the place of the default console one, so it also prints the
    // usual table through its base class.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
