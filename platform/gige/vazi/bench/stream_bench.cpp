// The layer's own GVSP receiver (a chosen local port) beside the core's Aravis stream, both on
// the fake GigE Vision camera at 1024 x 1024 Mono8 and its top rate in the same run: frames per
// second and CPU seconds per frame, with the ratios printed at the end.
// Run as root: the benchmark moves into a private network namespace.
#include "platform/gige/testing.h"
#include "vazi/device.h"
#include "vazi/pipeline.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace sim = platform::gige::testing;

namespace {

const bool g_private = sim::enter_private_network();
constexpr std::uint32_t kSide = 1024;

struct Figures {
    double fps = 0, cpu_per_frame = 0;
};
Figures g_figures[2]; // own receiver, core

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_Stream(benchmark::State& state) {
    const bool own = state.range(0) == 0;
    if (!g_private) {
        state.SkipWithError("needs a private network namespace (root)");
        return;
    }
    sim::FakeGigeCamera camera;
    camera.set_frame_size(kSide, kSide);
    PvResult r;
    std::unique_ptr<PvDevice, void (*)(PvDevice*)> device(
        PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r), PvDevice::Free);
    if (!device) {
        state.SkipWithError("camera not reached");
        return;
    }
    device->GetParameters()->SetIntegerValue("AcquisitionFramePeriod", 5000);
    PvStreamGEV stream;
    r = own ? stream.Open("127.0.0.1", 50777) : stream.Open("127.0.0.1");
    if (own && r.IsOK())
        r = static_cast<PvDeviceGEV*>(device.get())
                ->SetStreamDestination(stream.GetLocalIPAddress(), stream.GetLocalPort());
    if (!r.IsOK()) {
        state.SkipWithError("stream not opened");
        return;
    }
    PvPipeline pipeline(&stream);
    pipeline.SetBufferCount(16);
    pipeline.SetBufferSize(kSide * kSide);
    pipeline.Start();
    device->GetParameters()->ExecuteCommand("AcquisitionStart");
    std::int64_t frames = 0;
    const double cpu0 = cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        PvBuffer* b = nullptr;
        PvResult op;
        if (pipeline.RetrieveNextBuffer(&b, 1000, &op).IsOK()) {
            frames += op.IsOK() ? 1 : 0;
            pipeline.ReleaseBuffer(b);
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = cpu_seconds() - cpu0;
    device->GetParameters()->ExecuteCommand("AcquisitionStop");
    pipeline.Stop();
    Figures& f = g_figures[own ? 0 : 1];
    f.fps = static_cast<double>(frames) / wall;
    f.cpu_per_frame = frames > 0 ? cpu / static_cast<double>(frames) : 0;
    state.counters["fps"] = f.fps;
    state.counters["cpu_ms_per_frame"] = f.cpu_per_frame * 1e3;
}

BENCHMARK(BM_Stream)->Arg(0)->Arg(1)->Iterations(400)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_figures[1].fps > 0 && g_figures[1].cpu_per_frame > 0)
        std::printf("own_receiver_vs_core fps %.2f cpu_per_frame %.2f\n",
                    g_figures[0].fps / g_figures[1].fps,
                    g_figures[0].cpu_per_frame / g_figures[1].cpu_per_frame);
    benchmark::Shutdown();
    return 0;
}
