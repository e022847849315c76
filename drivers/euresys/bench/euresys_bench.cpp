// Frames per second through euresys.fgd's queue at 2048 x 1088 x 8 bits, and the bytes the
// driver copies per frame (none: frames show the MultiCam surfaces).
#include "drivers/grab_benchmark.h"
#include "platform/multicam_sim.h"

namespace {

using namespace orv3d::driver::bench;

void BM_EuresysQueue(benchmark::State& state) {
    multicam::sim::Reset();
    multicam::sim::SetImageSize(2048, 1088);
    multicam::sim::Control().setFrameSource(std::make_shared<UntouchedFrames>());
    multicam::sim::Control().setRate(1e6); // as fast as the client takes them
    RunGrabLoop(state, "euresys.fgd", "configfile=bench.cam", int64_t{2048} * 1088,
                multicam::sim::LastChannelSurfaces);
    multicam::sim::Reset();
}
BENCHMARK(BM_EuresysQueue)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
