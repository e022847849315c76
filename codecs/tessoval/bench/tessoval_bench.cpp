// Decode time of one 2048 x 1088 Tessoval frame through vzTessoval_DecodeImage, on the decoder's
// default threads (the processor count, at most 4) and on one core (budget 8 ms).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <vector>

#include "rvl_test_encoder.h"
#include "tessoval/vzTessoval.h"

using namespace rvltest;

namespace {

constexpr int kWidth = 2048;
constexpr int kHeight = 1088;
constexpr int kRvlWidth = 688; // a third of the width, raised to a multiple of 16

// What the camera sends for a laser-lit scene: smooth shading, a bright line with noise on it,
// the thirds of each row as three components, in width x height / 4 bytes.
std::vector<std::uint8_t> cameraBuffer() {
    const int third = kWidth / 3;
    std::vector<Plane> planes(3, Plane(static_cast<std::size_t>(kRvlWidth) * kHeight, 0));
    std::uint32_t state = 11;
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kRvlWidth; ++x) {
                state = state * 1664525u + 1013904223u;
                const int ix = std::min(x, third - 1);
                const int line = 500 + (ix + c * third) / 8 - y;
                const int lit = line > -4 && line < 4 ? 120 + static_cast<int>(state >> 28) : 0;
                planes[c][static_cast<std::size_t>(y) * kRvlWidth + x] =
                    40 + (ix + c * third) / 16 + y / 8 + lit;
            }
        }
    }
    EncoderSettings s;
    s.componentFormat = 2;
    s.kernel = 3;
    s.predictionMode = 1;
    s.width = kRvlWidth;
    s.height = kHeight;
    s.trailingPad = false;
    std::vector<std::uint8_t> stream = encodeRvl(s, planes).bytes;
    const std::size_t quarter = static_cast<std::size_t>(kWidth) * kHeight / 4;
    if (stream.size() > quarter)
        return {};
    stream.resize(quarter, 0);
    return stream;
}

void decodeFrames(benchmark::State& state) {
    const std::vector<std::uint8_t> buffer = cameraBuffer();
    if (buffer.empty()) {
        state.SkipWithError("the frame's stream does not fit the camera buffer");
        return;
    }
    std::vector<std::uint8_t> image(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        if (vzTessoval_DecodeImage(image.data(), buffer.data(), kWidth, kHeight) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image.data());
    }
}

void BM_TessovalFrame(benchmark::State& state) {
    decodeFrames(state);
}

// The same frames with the benchmark's thread pinned to the core it runs on, so that the
// decoder takes that one core only.
void BM_TessovalFrameOneCore(benchmark::State& state) {
    cpu_set_t all;
    pthread_getaffinity_np(pthread_self(), sizeof all, &all);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0) {
        state.SkipWithError("cannot pin the thread to one core");
        return;
    }
    decodeFrames(state);
    pthread_setaffinity_np(pthread_self(), sizeof all, &all);
    state.SetLabel("budget 8 ms");
}

} // namespace

BENCHMARK(BM_TessovalFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TessovalFrameOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
