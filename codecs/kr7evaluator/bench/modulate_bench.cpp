// Encoder throughput in MB of input per second at 2048 x 1088 and at the widest line.
#include "kr7evaluator/modulator.h"

#include "vzKroval/kroval_lines.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Times the encoder on a generated image that is built once, outside the timed loop. Mono images
// are coded by one ModulateImage call, colour ones line by line through ModulateLineColor. The
// rate counts source bytes, not coded ones.
constexpr int kHeight = 1088;

void BM_Modulate(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const bool color = state.range(1) != 0;
    std::vector<uint8_t> src(static_cast<size_t>(width) * kHeight);
    // The fixed seed gives every run the same noise.
    std::mt19937 rng(8);
    // A smooth image with mild noise, as a camera sees it.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < width; ++x) {
            // At most 199 + 7 = 206, so the sum fits a byte.
            src[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>((x + y) / 40 % 200 + rng() % 8);
        }
    }
    // The coded line length depends on the line kind and serves as the row stride of dst.
    const int32_t L =
        kroval::ModulatedLineBytes(width, color ? kroval::LineKind::Color : kroval::LineKind::Mono);
    std::vector<uint8_t> dst(static_cast<size_t>(L) * kHeight);
    for (auto _ : state) {
        if (color) {
            for (int r = 0; r < kHeight; ++r) {
                kr7::ModulateLineColor(src.data() + static_cast<size_t>(r) * width,
                                       dst.data() + static_cast<size_t>(r) * L, width);
            }
        } else {
            kr7::ModulateImage(src.data(), dst.data(), width, kHeight, L);
        }
        // Forces the writes to memory, so the coding counts as used.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * kHeight);
}

} // namespace

BENCHMARK(BM_Modulate)
    ->ArgNames({"width", "color"})
    ->Args({2048, 0})
    ->Args({2048, 1})
    ->Args({8160, 0})
    ->Args({8160, 1});

BENCHMARK_MAIN();
