// Frames per second through bitflow.fgd at 2048 x 1088 x 8 bits; the frames wrap the ring
// buffers, so nothing is copied.
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "drivers/grab_benchmark.h"
#include "platform/bitflow_sim.h"

namespace {

using namespace orv3d::driver::bench;

void BM_BitflowRing(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("bitflow-bench-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(file) << "NumBuffers 16\nErrorMode Ignore\n";
    bitflow::sim::Reset();
    bitflow::sim::Control().setFrameSource(std::make_shared<UntouchedFrames>());
    bitflow::sim::Control().setRate(1e6);
    RunGrabLoop(state, "bitflow.fgd",
                "configfile=" + file.string() + "|device=0|width=2048|height=1088",
                int64_t{2048} * 1088, bitflow::sim::RingBuffers);
    bitflow::sim::Reset();
    std::filesystem::remove(file);
}
BENCHMARK(BM_BitflowRing)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
