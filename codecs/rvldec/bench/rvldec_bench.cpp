// Decode time of camera-sized frames beside a memcpy of the decoded bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "rvl_test_encoder.h"
#include "rvldec/SimpleRvlDecoder.h"

using namespace rvltest;
using Velzora::RVL::mem_data;
using Velzora::RVL::SimpleRvlDecoder;

namespace {

constexpr int kWidth = 2048;
constexpr int kHeight = 1088;

// A camera-like frame: smooth shading with fine texture, coded with a moderate QP.
std::vector<std::uint8_t> frame(int format) {
    const int C = componentsOf(format);
    std::vector<Plane> planes(C, Plane(static_cast<std::size_t>(kWidth) * kHeight));
    std::uint32_t state = 7;
    for (int c = 0; c < C; ++c) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                state = state * 1664525u + 1013904223u;
                const int shade = (x / 16 + y / 8 + 40 * c) % 200;
                planes[c][static_cast<std::size_t>(y) * kWidth + x] =
                    shade + static_cast<int>(state >> 29);
            }
        }
    }
    EncoderSettings s;
    s.componentFormat = format;
    s.kernel = 3;
    s.predictionMode = 1;
    s.width = kWidth;
    s.height = kHeight;
    s.qpTable = {8};
    return encodeRvl(s, planes).bytes;
}

double memcpySeconds(std::size_t bytes, int repeats) {
    std::vector<std::uint8_t> from(bytes, 1);
    std::vector<std::uint8_t> to(bytes);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           repeats;
}

void BM_DecodeFrame(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> stream = frame(format);
    std::size_t outBytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        SimpleRvlDecoder decoder;
        mem_data in(stream.data(), stream.size(), 0);
        mem_data* out = nullptr;
        const auto start = std::chrono::steady_clock::now();
        if (decoder.decode(&in, &out) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        outBytes = out->length;
        SimpleRvlDecoder::deleteBuffer(&out);
    }
    const double perFrame = seconds / static_cast<double>(state.iterations());
    const double copy = memcpySeconds(outBytes, 20);
    state.SetBytesProcessed(static_cast<std::int64_t>(outBytes) * state.iterations());
    state.counters["stream_bytes"] = static_cast<double>(stream.size());
    state.counters["decode_MB/s"] = outBytes / perFrame / 1e6;
    state.counters["memcpy_MB/s"] = outBytes / copy / 1e6;
    state.counters["decode/memcpy"] = perFrame / copy;
}

} // namespace

BENCHMARK(BM_DecodeFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
