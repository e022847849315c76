// Frame assembly beside memcpy of the same bytes, and the frame hand-off (completion to the
// waiter's return) beside a condition-variable ping-pong. Each reference reports the ratio of
// the driver's rate to its own as a counter (goal: at least 0.5).
#include "../src/assembler.h"
#include "../src/buffers.h"
#include "../src/ring.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace halvusb;

constexpr uint32_t kWidth = 1024;
constexpr uint32_t kPacketsPerFrame = 64; // two frames are one round of sequence numbers
constexpr uint32_t kFrameBytes = kPacketsPerFrame * (kWidth - 4);
constexpr uint32_t kBytes = 2 * kFrameBytes;

std::vector<uint8_t> two_frames() {
    std::vector<uint8_t> d(2 * kPacketsPerFrame * kWidth);
    for (uint32_t k = 0; k < 2 * kPacketsPerFrame; ++k) {
        uint8_t* p = d.data() + k * kWidth;
        std::memset(p, static_cast<int>(k), kWidth - 4);
        const uint32_t in_frame = k % kPacketsPerFrame;
        uint16_t flags = in_frame == 0 ? 0x4000 : 0;
        if (in_frame == kPacketsPerFrame - 1)
            flags = static_cast<uint16_t>(0x8000 | ((kWidth - 4) / 2));
        p[kWidth - 4] = static_cast<uint8_t>(k);
        p[kWidth - 2] = static_cast<uint8_t>(flags);
        p[kWidth - 1] = static_cast<uint8_t>(flags >> 8);
    }
    return d;
}

double g_assembly_rate = 0; // bytes per second
double g_handoff_rate = 0;  // hand-offs per second

// Measures the wall time of a benchmark's loop, for the rates the references compare against.
struct Stopwatch {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_SequencedAssembly(benchmark::State& state) {
    auto fs = std::make_unique<Fs>();
    AllocateKBuffer(fs->buffers[0], 4 * kFrameBytes);
    fs->buffer_count = 1;
    carve_slots(*fs, kFrameBytes);
    fs->stream_running = true;
    const auto data = two_frames();
    int64_t frames = 0;
    Stopwatch watch;
    for (auto _ : state) {
        // 32 packets per call, as three transactions of the optimized stream bring them.
        for (uint32_t off = 0; off < data.size(); off += 3 * kWidth) {
            const uint32_t n =
                std::min<uint32_t>(3 * kWidth, static_cast<uint32_t>(data.size()) - off);
            ProcessSequencedPackets(*fs, data.data() + off, n, 3, kWidth);
        }
        for (UsbFrameEvent e; (e = test_for_event(*fs)).index >= 0; ++frames)
            release_slot(*fs, static_cast<uint32_t>(e.index));
    }
    const double seconds = watch.seconds();
    if (frames != 2 * static_cast<int64_t>(state.iterations()))
        state.SkipWithError("frames were not assembled");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
    g_assembly_rate = static_cast<double>(state.iterations()) * kBytes / seconds;
    fs->stream_running = false;
    free_all_buffers(*fs);
}

void BM_MemcpyReference(benchmark::State& state) {
    const auto data = two_frames();
    std::vector<uint8_t> frames(kBytes);
    Stopwatch watch;
    for (auto _ : state) {
        std::memcpy(frames.data(), data.data(), kBytes);
        benchmark::DoNotOptimize(frames.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
    const double rate = static_cast<double>(state.iterations()) * kBytes / watch.seconds();
    if (rate > 0 && g_assembly_rate > 0)
        state.counters["assembly_vs_memcpy"] =
            benchmark::Counter(g_assembly_rate / rate, benchmark::Counter::kDefaults);
}

// The producer completes a frame, the waiter returns with it, releases it and acknowledges.
void BM_FrameHandOff(benchmark::State& state) {
    auto fs = std::make_unique<Fs>();
    AllocateKBuffer(fs->buffers[0], 4 * 64);
    fs->buffer_count = 1;
    carve_slots(*fs, 64);
    fs->stream_running = true;
    Semaphore ack(0, 1);
    std::thread waiter([&] {
        for (;;) {
            bool waited;
            const UsbFrameEvent e = wait_for_event(*fs, &waited);
            if (e.index == kNoStream)
                return;
            if (e.index >= 0)
                release_slot(*fs, static_cast<uint32_t>(e.index));
            ack.release();
        }
    });
    Stopwatch watch;
    for (auto _ : state) {
        {
            std::lock_guard lock(fs->ring_lock);
            frame_start_locked(*fs);
            frame_complete_locked(*fs, 64);
        }
        ack.wait(kInfinite);
    }
    const double seconds = watch.seconds();
    fs->stream_running = false;
    fs->frame_semaphore->release();
    waiter.join();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    g_handoff_rate = static_cast<double>(state.iterations()) / seconds;
    free_all_buffers(*fs);
}

void BM_ConditionVariablePingPong(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    int turn = 0; // 1: a frame for the waiter, 2: acknowledged
    bool done = false;
    Stopwatch* watch = nullptr;
    std::thread waiter([&] {
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [&] { return turn == 1 || done; });
            if (done)
                return;
            turn = 2;
            cv.notify_all();
        }
    });
    Stopwatch started;
    watch = &started;
    for (auto _ : state) {
        std::unique_lock lock(m);
        turn = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return turn == 2; });
    }
    const double seconds = watch->seconds();
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    waiter.join();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    const double rate = static_cast<double>(state.iterations()) / seconds;
    if (rate > 0 && g_handoff_rate > 0)
        state.counters["handoff_vs_condvar"] = g_handoff_rate / rate;
}

} // namespace

// The driver's side of each pair runs first; the reference reports the ratio.
BENCHMARK(BM_SequencedAssembly)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_MemcpyReference)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_FrameHandOff)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_ConditionVariablePingPong)->MinTime(0.5)->UseRealTime();
BENCHMARK_MAIN();
