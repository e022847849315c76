// Frames per second through sapera.fgd's queue at 2048 x 1088 x 8 bits, and the bytes the
// driver copies per frame (none: frames show the Sapera ring buffers).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "acquire/frame_grabber.h"
#include "platform/sapera_sim.h"

namespace {

class UntouchedFrames : public platform::grabbers::FrameSource {
public:
    void fill(const platform::grabbers::FrameTarget&, uint64_t) override {}
};

void BM_SaperaQueue(benchmark::State& state) {
    sapera::sim::Reset();
    sapera::sim::Control().setFrameSource(std::make_shared<UntouchedFrames>());
    sapera::sim::Control().setRate(1e6);
    orv3d::core::FrameGrabber* g = nullptr;
    orv3d_error e{};
    if (orv3d_frame_grabber_new_from_file("sapera.fgd", "width=2048|height=1088|pixeldepth=8", &g,
                                          &e) != 0) {
        state.SkipWithError(e.message);
        return;
    }
    const auto ring = sapera::sim::LastRing();
    orv3d_frame_grabber_grab(g, &e);
    int64_t copied = 0;
    for (auto _ : state) {
        if (orv3d_frame_grabber_wait(g, 1000, &e) != 0) {
            state.SkipWithError("no frame");
            break;
        }
        orv3d::core::Frame* f = nullptr;
        orv3d_frame_grabber_get_frame(g, &f, &e);
        char* base = nullptr;
        const VpaEntry* vpa = nullptr;
        orv3d_frame_get_vpa(f, 0, &base, &vpa, nullptr);
        if (std::find(ring.begin(), ring.end(), base) == ring.end())
            copied += int64_t{2048} * 1088;
        orv3d_frame_release(f, nullptr);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_copied_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(copied) / state.iterations() : 0;
    sapera::sim::Control().setRate(0);
    orv3d_frame_grabber_release(g);
    sapera::sim::Reset();
}
BENCHMARK(BM_SaperaQueue)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
