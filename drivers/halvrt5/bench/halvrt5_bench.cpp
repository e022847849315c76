// Frames per second through halvrt5.fgd at 2048 x 1088 x 8 bits; the frames show the runtime's
// image buffers, so nothing is copied.
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "drivers/grab_benchmark.h"
#include "platform/corvlib5_sim.h"

namespace {

using namespace orv3d::driver::bench;

void BM_HalvRT5Images(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("halvrt5-bench-" + std::to_string(::getpid()) + ".mcf");
    std::ofstream(file) << "card\n";
    corvlib5::sim::Reset();
    corvlib5::sim::Control().setFrameSource(std::make_shared<UntouchedFrames>());
    corvlib5::sim::Control().setRate(1e6);
    RunGrabLoop(state, "halvrt5.fgd",
                "configfile=" + file.string() + "|width=2048|height=1088|format=gray8|nbuffers=16",
                int64_t{2048} * 1088, corvlib5::sim::LastImages);
    corvlib5::sim::Reset();
    std::filesystem::remove(file);
}
BENCHMARK(BM_HalvRT5Images)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
