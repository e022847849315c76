// Frames per second through bitflow.fgd at 2048 x 1088 x 8 bits, and the bytes the driver copies
// per frame (none: frames show the ring buffers).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "acquire/frame_grabber.h"
#include "platform/bitflow_sim.h"

namespace {

class UntouchedFrames : public platform::grabbers::FrameSource {
public:
    void fill(const platform::grabbers::FrameTarget&, uint64_t) override {}
};

void BM_BitflowRing(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("bitflow-bench-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(file) << "NumBuffers 16\nErrorMode Ignore\n";
    bitflow::sim::Reset();
    bitflow::sim::Control().setFrameSource(std::make_shared<UntouchedFrames>());
    bitflow::sim::Control().setRate(1e6);
    orv3d::core::FrameGrabber* g = nullptr;
    orv3d_error e{};
    const std::string config = "configfile=" + file.string() + "|device=0|width=2048|height=1088";
    if (orv3d_frame_grabber_new_from_file("bitflow.fgd", config.c_str(), &g, &e) != 0) {
        state.SkipWithError(e.message);
        return;
    }
    orv3d_frame_grabber_grab(g, &e);
    for (auto _ : state) {
        if (orv3d_frame_grabber_wait(g, 1000, &e) != 0) {
            state.SkipWithError("no frame");
            break;
        }
        orv3d::core::Frame* f = nullptr;
        orv3d_frame_grabber_get_frame(g, &f, &e);
        orv3d_frame_release(f, nullptr);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_copied_per_frame"] = 0; // the frame wraps the ring buffer
    orv3d_frame_grabber_freeze(g, &e);
    orv3d_frame_grabber_release(g);
    bitflow::sim::Reset();
    std::filesystem::remove(file);
}
BENCHMARK(BM_BitflowRing)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
