// Decode throughput of vzKroval in MB of output per second, at 2048 x 1088 and at the widest
// line (8160 pixels), for every worker count, beside memcpy of the same output; and every line
// decoder implementation on the calling thread.
#include "vzKroval/kroval_lines.h"
#include "vzKroval/vzKroval.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kHeight = 1088;

struct CodedImage {
    int width;
    int lineBytes;
    std::vector<uint8_t> src;
    std::vector<uint8_t> dst;
};

// Random code bytes: the decoder's work does not depend on the values.
CodedImage make_image(int width, bool color) {
    CodedImage img{width, 0, {}, {}};
    if (color) {
        vzKroval_GetModulatedWidthColor(width, &img.lineBytes);
    } else {
        vzKroval_GetModulatedWidth(width, &img.lineBytes);
    }
    img.src.resize(static_cast<size_t>(img.lineBytes) * kHeight);
    // The fixed seed gives the same code bytes on every run, so timings of different runs compare
    // like with like.
    std::mt19937 rng(3);
    for (auto& b : img.src) {
        b = static_cast<uint8_t>(rng());
    }
    for (int r = 0; r < kHeight; ++r) {
        // Byte 0 of a line is its block count, and the decoders return -1 at once unless the width
        // is 32 times it. The random byte there must therefore be replaced: 2048 gives 64, and
        // 8160 gives 255, the largest count a byte holds.
        img.src[static_cast<size_t>(r) * img.lineBytes] = static_cast<uint8_t>(width / 32);
    }
    img.dst.resize(static_cast<size_t>(width) * kHeight);
    return img;
}

void BM_Decode(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const bool color = state.range(1) != 0;
    const int workers = static_cast<int>(state.range(2));
    CodedImage img = make_image(width, color);
    // Set ahead of the timed loop because the count is process-wide and would otherwise keep the
    // value an earlier benchmark left.
    vzKroval_SetNrOfThreads(workers);
    for (auto _ : state) {
        const int rc = color ? vzKroval_DeModulateImageColor(img.dst.data(), img.src.data(), width,
                                                             kHeight, img.lineBytes)
                             : vzKroval_DeModulateImage(img.dst.data(), img.src.data(), width,
                                                        kHeight, img.lineBytes);
        // Using the result and treating memory as changed keep the compiler from dropping the
        // decode or its writes.
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    // Counts decoded pixels, not coded bytes. The product needs 64 bits: at 8160 x 1088 =
    // 8,878,080 bytes an iteration, 242 iterations exceed a 32-bit int.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * kHeight);
}

void BM_MemcpyOutput(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0)) * kHeight;
    // Filling both buffers here keeps the cost of first touching their pages out of the loop.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// All lines of the image, one after the other on the calling thread, with one implementation.
void BM_DecodeLinesOn(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const bool color = state.range(1) != 0;
    const auto path = static_cast<kroval::DecoderPath>(state.range(2));
    // path_args registers its paths whatever the processor; without this check DeModulateLineOn
    // would return -1 at once and the loop would time no decoding.
    if (!kroval::DecoderPathSupported(path)) {
        state.SkipWithError("the processor lacks this implementation");
        return;
    }
    CodedImage img = make_image(width, color);
    const kroval::LineKind kind = color ? kroval::LineKind::Color : kroval::LineKind::Mono;
    for (auto _ : state) {
        for (int r = 0; r < kHeight; ++r) {
            // Each call repeats the support and width checks and looks up the function, so that
            // small cost is part of the measured time.
            const int rc = kroval::DeModulateLineOn(
                path, kind, img.dst.data() + static_cast<size_t>(r) * width,
                img.src.data() + static_cast<size_t>(r) * img.lineBytes, width);
            benchmark::DoNotOptimize(rc);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * kHeight);
}

void path_args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "color", "path"});
    for (int width : {2048, 8160}) {
        for (int color : {0, 1}) {
            for (auto path : {kroval::DecoderPath::Scalar, kroval::DecoderPath::Sse2,
                              kroval::DecoderPath::Ssse3, kroval::DecoderPath::Avx2}) {
                b->Args({width, color, static_cast<int>(path)});
            }
        }
    }
}

void decode_args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "color", "workers"});
    for (int width : {2048, 8160}) {
        for (int color : {0, 1}) {
            for (int workers = 0; workers <= 4; ++workers) {
                b->Args({width, color, workers});
            }
        }
    }
    // Rates use wall time, since the main thread's CPU time would leave out work done on other
    // threads.
    b->UseRealTime();
}

} // namespace

BENCHMARK(BM_MemcpyOutput)->ArgName("width")->Arg(2048)->Arg(8160);
BENCHMARK(BM_Decode)->Apply(decode_args);
BENCHMARK(BM_DecodeLinesOn)->Apply(path_args);

BENCHMARK_MAIN();
