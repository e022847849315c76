// The 2D map view's colour picture of a 2048-point map of 800 and 8192 rows, beside OpenCV on
// the same map in the same run: value range, conversion to 8 bits and a colour map, each into
// a new picture (the view hands every picture on, so none is reused). Prints
// Mpixel/s per run and the ratio OpenCV time / ours (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "orv3d/client/frame.h"
#include "orv3d/client/range_map.h"
#include "ratio_reporter.h"
#include "vz3dsuite/range_map_colors.h"

namespace {

constexpr int kPoints = 2048;

// A slanted surface with a hole every 37 points, as a scan with dropouts looks.
struct Scan {
    orv3d::RangeMap map;
    orv3d::Frame values;
    cv::Mat mat;
    explicit Scan(int rows) : map(kPoints, rows), values(1, 1, 1, ORV3D_DATATYPE_UINT8) {
        for (int r = 0; r < rows; ++r) {
            auto p = map.get_new_profile();
            for (int i = 0; i < kPoints; ++i)
                p.values()[i] = i % 37 == 0 ? 0.0f : 100.0f + 0.05f * i + 0.01f * r;
        }
        values = map.get_frame();
        char* base = nullptr;
        const VpaEntry* vpa = nullptr;
        values.get_vpa(0, &base, &vpa);
        mat = cv::Mat(rows, kPoints, CV_32FC1, base, static_cast<size_t>(vpa[1].row));
    }
};

Scan& Data(int rows) {
    static std::map<int, std::unique_ptr<Scan>> scans;
    auto& s = scans[rows];
    if (!s)
        s = std::make_unique<Scan>(rows);
    return *s;
}

void Ours_Colour(benchmark::State& state) {
    Scan& scan = Data(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vz3dsuite::ColorizeRangeMap(scan.map));
    state.SetItemsProcessed(state.iterations() * kPoints * state.range(0));
}

void OpenCv_Colour(benchmark::State& state) {
    Scan& scan = Data(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh picture per map, as the view needs one.
        cv::Mat grey, colour;
        double lo = 0, hi = 0;
        cv::minMaxLoc(scan.mat, &lo, &hi);
        const double scale = hi > lo ? 255.0 / (hi - lo) : 0.0;
        scan.mat.convertTo(grey, CV_8U, scale, -lo * scale);
        cv::applyColorMap(grey, colour, cv::COLORMAP_JET);
        benchmark::DoNotOptimize(colour.data);
    }
    state.SetItemsProcessed(state.iterations() * kPoints * state.range(0));
}

BENCHMARK(Ours_Colour)->Arg(800)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCv_Colour)->Arg(800)->Arg(8192)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<vz3dsuite_bench::RatioPair> pairs;
    for (const char* rows : {"800", "8192"})
        pairs.push_back({std::string("Colour 2048 x ") + rows, std::string("Ours_Colour/") + rows,
                         std::string("OpenCv_Colour/") + rows, "OpenCV"});
    vz3dsuite_bench::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
