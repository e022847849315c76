// One status-timer tick's image work at 2048 x 1096, each step beside the same work done with
// OpenCV in the same run: the display scaling of the live frame (sliders 10 and 200), the
// vertical-difference sum and the sharpness figures, and the whole tick. Prints each pair's
// times in ms and the ratio reference / ours (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "orv3d/client/frame.h"
#include "ratio_reporter.h"
#include "vz3dsuite/sharpness.h"

namespace {

constexpr int kWidth = 2048, kHeight = 1096;

// One image seen through both libraries. The matrix is only a header over the frame's memory, so
// the frame must outlive it.
struct Live {
    orv3d::Frame frame{kWidth, kHeight, 1, ORV3D_DATATYPE_UINT8};
    cv::Mat mat;
    Live() {
        char* base = nullptr;
        const VpaEntry* vpa = nullptr;
        frame.get_vpa(0, &base, &vpa);
        // The byte distance from row 0 to row 1 serves as the matrix step, so padding at the ends
        // of rows is skipped.
        mat = cv::Mat(kHeight, kWidth, CV_8UC1, base, static_cast<size_t>(vpa[1].row));
        // Writes through the matrix into the frame as well. The upper bound is exclusive, so
        // samples lie in 0 to 254.
        cv::randu(mat, 0, 255);
    }
};

Live& Data() {
    static Live live;
    return live;
}

void Ours_Scale(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Data().frame.scale_depth(ORV3D_DATATYPE_UINT8, 10, 200));
}
void OpenCv_Scale(benchmark::State& state) {
    cv::Mat out;
    for (auto _ : state) {
        // Maps 10 to 0 and 200 to 255: 100 becomes 90 * 255 / 190, about 121. Results outside 0 to
        // 255 are clamped by the conversion.
        Data().mat.convertTo(out, CV_8U, 255.0 / 190.0, -10.0 * 255.0 / 190.0);
        benchmark::DoNotOptimize(out.data);
    }
}

void Ours_VertDif(benchmark::State& state) {
    // The clone packs the rows without gaps, which matters because the function gets a pointer and
    // a size but no step. It is made outside the loop and so is not timed.
    const cv::Mat m = Data().mat.clone();
    for (auto _ : state)
        benchmark::DoNotOptimize(vz3dsuite::VerticalDifferenceSum(m.data, kWidth, kHeight));
}
void OpenCv_VertDif(benchmark::State& state) {
    const cv::Mat m = Data().mat.clone();
    cv::Mat diff;
    for (auto _ : state) {
        // Rows 0 to 1094 against rows 1 to 1095, giving 1095 rows of differences.
        cv::absdiff(m.rowRange(0, kHeight - 1), m.rowRange(1, kHeight), diff);
        benchmark::DoNotOptimize(cv::sum(diff)[0]);
    }
}

void Ours_Sharpness(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(vz3dsuite::ComputeSharpnessFigures(Data().frame));
}
void OpenCv_Sharpness(benchmark::State& state) {
    cv::Mat laplace, diff;
    for (auto _ : state) {
        // This copy lies inside the loop, so its cost counts in the reference time.
        const cv::Mat m = Data().mat.clone();
        cv::absdiff(m.rowRange(0, kHeight - 1), m.rowRange(1, kHeight), diff);
        benchmark::DoNotOptimize(cv::sum(diff)[0]);
        // The result is signed 16-bit because second differences can be negative or exceed 255.
        cv::Laplacian(m, laplace, CV_16S, 5, 1, 0, cv::BORDER_REPLICATE);
        double largest = 0;
        cv::minMaxLoc(laplace, nullptr, &largest);
        cv::Scalar mean, dev;
        cv::meanStdDev(m, mean, dev);
        // Joins the figures in one value that is kept, so the compiler cannot drop their
        // computation as unused.
        benchmark::DoNotOptimize(largest + mean[0] - dev[0]);
    }
}

void Ours_Tick(benchmark::State& state) {
    for (auto _ : state) {
        const orv3d::Frame display = Data().frame.scale_depth(ORV3D_DATATYPE_UINT8, 10, 200);
        // The figures are taken from the scaled image, not from the live frame, so the second step
        // depends on the first.
        benchmark::DoNotOptimize(vz3dsuite::ComputeSharpnessFigures(display));
    }
}
void OpenCv_Tick(benchmark::State& state) {
    // Declared outside the loop so that their buffers are reused from one iteration to the next.
    cv::Mat display, laplace, diff;
    for (auto _ : state) {
        Data().mat.convertTo(display, CV_8U, 255.0 / 190.0, -10.0 * 255.0 / 190.0);
        cv::absdiff(display.rowRange(0, kHeight - 1), display.rowRange(1, kHeight), diff);
        benchmark::DoNotOptimize(cv::sum(diff)[0]);
        cv::Laplacian(display, laplace, CV_16S, 5, 1, 0, cv::BORDER_REPLICATE);
        cv::Scalar mean, dev;
        cv::meanStdDev(display, mean, dev);
        benchmark::DoNotOptimize(mean[0] - dev[0]);
    }
}

// The function names are also the benchmark names from which main builds its pairs; a renamed
// function needs the same change there.
BENCHMARK(Ours_Scale)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCv_Scale)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_VertDif)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCv_VertDif)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Sharpness)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCv_Sharpness)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Tick)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCv_Tick)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<vz3dsuite_bench::RatioPair> pairs;
    // Each step expands to two names, for example "Ours_Tick" and "OpenCv_Tick". A new step needs
    // both benchmarks and an entry here.
    for (const char* step : {"Scale", "VertDif", "Sharpness", "Tick"})
        pairs.push_back(
            {step, std::string("Ours_") + step, std::string("OpenCv_") + step, "OpenCV"});
    vz3dsuite_bench::RatioReporter reporter(pairs);
    // The reporter is passed in place of the default one, so it receives the results of the runs.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
