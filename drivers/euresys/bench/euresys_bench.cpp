// Frames per second through euresys.fgd's queue at 2048 x 1088 x 8 bits, and the bytes the
// driver copies per frame (none: frames show the MultiCam surfaces).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "acquire/frame_grabber.h"
#include "platform/multicam_sim.h"

namespace {

// Leaves the surfaces as they are, so that the board costs nothing and the driver is measured.
class UntouchedFrames : public platform::grabbers::FrameSource {
public:
    void fill(const platform::grabbers::FrameTarget&, uint64_t) override {}
};

void BM_EuresysQueue(benchmark::State& state) {
    multicam::sim::Reset();
    multicam::sim::SetImageSize(2048, 1088);
    multicam::sim::Control().setFrameSource(std::make_shared<UntouchedFrames>());
    multicam::sim::Control().setRate(1e6); // as fast as the client takes them
    orv3d::core::FrameGrabber* g = nullptr;
    orv3d_error e{};
    if (orv3d_frame_grabber_new_from_file("euresys.fgd", "configfile=bench.cam", &g, &e) != 0) {
        state.SkipWithError(e.message);
        return;
    }
    orv3d_frame_grabber_grab(g, &e);
    const auto surfaces = multicam::sim::LastChannelSurfaces();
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
        if (std::find(surfaces.begin(), surfaces.end(), base) == surfaces.end())
            copied += int64_t{2048} * 1088;
        orv3d_frame_release(f, nullptr);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_copied_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(copied) / state.iterations() : 0;
    orv3d_frame_grabber_freeze(g, &e);
    orv3d_frame_grabber_release(g);
    multicam::sim::Reset();
}
BENCHMARK(BM_EuresysQueue)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
