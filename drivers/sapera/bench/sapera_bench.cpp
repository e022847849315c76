// Frames per second through sapera.fgd's queue at 2048 x 1088 x 8 bits, and the bytes the
// driver copies per frame (none: frames show the Sapera ring buffers).
#include "drivers/grab_benchmark.h"
#include "platform/sapera_sim.h"

namespace {

using namespace orv3d::driver::bench;

void BM_SaperaQueue(benchmark::State& state) {
    sapera::sim::Reset();
    sapera::sim::Control().setFrameSource(std::make_shared<UntouchedFrames>());
    sapera::sim::Control().setRate(1e6);
    RunGrabLoop(state, "sapera.fgd", "width=2048|height=1088|pixeldepth=8", int64_t{2048} * 1088,
                sapera::sim::LastRing);
    sapera::sim::Reset();
}
BENCHMARK(BM_SaperaQueue)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
