// Depth scaling and frame copies at 2048 x 1024, each beside its reference (OpenCV's convertTo
// and transpose on one thread, memcpy) on the same data in the same run. Rates are in pixels
// (items) and bytes per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

#include "acquire/frame.h"

namespace {

constexpr int kWidth = 2048;
constexpr int kHeight = 1024;

struct Source {
    orv3d::core::Frame* frame = nullptr;
    cv::Mat mat;
};

// A frame of the given data type and an OpenCV matrix over the very same samples.
Source MakeSource(int datatype, int cv_type) {
    Source s;
    orv3d_frame_new_with_datatype(kWidth, kHeight, 1, datatype, &s.frame, nullptr);
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    orv3d_frame_get_vpa(s.frame, 0, &base, &vpa, nullptr);
    s.mat = cv::Mat(kHeight, kWidth, cv_type, base, static_cast<size_t>(vpa[1].row));
    cv::randu(s.mat, 0, datatype == 0x320 ? 1000.0 : (datatype == 8 ? 255.0 : 4000.0));
    return s;
}

struct Kernel {
    int from, cv_from, to, cv_to;
    double in_min, in_max, out_min, out_max;
};

const Kernel kKernels[] = {
    {8, CV_8U, 8, CV_8U, 10, 240, 0, 255},
    {16, CV_16U, 8, CV_8U, 100, 3900, 0, 255},
    {16, CV_16U, 0x320, CV_32F, 100, 3900, 0, 1},
    {0x320, CV_32F, 16, CV_16U, 0, 1000, 0, 65535},
};

void BM_ScaleDepth(benchmark::State& state) {
    const Kernel& k = kKernels[state.range(0)];
    Source s = MakeSource(k.from, k.cv_from);
    for (auto _ : state) {
        orv3d::core::Frame* out = nullptr;
        orv3d_frame_new_scale_depth(s.frame, k.to, &k.in_min, &k.in_max, &k.out_min, &k.out_max,
                                    &out, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(out);
        orv3d_frame_release(out, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    orv3d_frame_release(s.frame, nullptr);
}

void BM_OpenCvConvertTo(benchmark::State& state) {
    const Kernel& k = kKernels[state.range(0)];
    Source s = MakeSource(k.from, k.cv_from);
    const double alpha = (k.out_max - k.out_min) / (k.in_max - k.in_min);
    const double beta = k.out_min - k.in_min * alpha;
    for (auto _ : state) {
        cv::Mat out;
        s.mat.convertTo(out, k.cv_to, alpha, beta);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    orv3d_frame_release(s.frame, nullptr);
}

void KernelArgs(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < 4; ++i)
        b->Arg(i);
    b->ArgName("kernel");
    b->Unit(benchmark::kMillisecond);
}

// Copies of a 16-bit frame: a compact frame, a transposed view (every sample through the tables)
// and memcpy of the same bytes.
void BM_FrameCopy(benchmark::State& state) {
    Source s = MakeSource(16, CV_16U);
    orv3d::core::Frame* input = s.frame;
    if (state.range(0) == 1)
        orv3d_frame_transpose(input, nullptr);
    for (auto _ : state) {
        orv3d::core::Frame* copy = nullptr;
        orv3d_frame_new_copy_from_frame(input, &copy, nullptr);
        benchmark::DoNotOptimize(copy);
        orv3d_frame_release(copy, nullptr);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
    orv3d_frame_release(s.frame, nullptr);
}

// The reference of the transposed copy: the same 16-bit samples transposed into a new matrix.
void BM_OpenCvTranspose(benchmark::State& state) {
    Source s = MakeSource(16, CV_16U);
    for (auto _ : state) {
        cv::Mat out;
        cv::transpose(s.mat, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
    orv3d_frame_release(s.frame, nullptr);
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<char> from(size_t{kWidth} * kHeight * 2, 1);
    for (auto _ : state) {
        std::vector<char> to(from.size());
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}

} // namespace

BENCHMARK(BM_ScaleDepth)->Apply(KernelArgs);
BENCHMARK(BM_OpenCvConvertTo)->Apply(KernelArgs);
BENCHMARK(BM_FrameCopy)->Arg(0)->Arg(1)->ArgName("transposed")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvTranspose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The references on one thread, as ours run.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
