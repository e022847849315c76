// The display path of one frame at 2048 x 1088: Kroval decode on 4 workers, attach, conversion
// with the range filter, paint offscreen - Mono8 and Bayer, with Tessoval's path beside them.
// Each reports "vs_100fps": the 10 ms interval of a 100 fps camera over the time per frame (1.0
// or more keeps up), and "vs_sim_camera": the interval measured first in the same run, of the
// simulated KR7 camera sending 2048 x 1088 Kroval frames at its top rate (needs a private
// network namespace, as root or in a user namespace; without it that ratio is left out).
#include "gigevision/coded_camera.h"
#include "kr7evaluator/modulator.h"
#include "platform/gige/testing.h"
#include "tavrin/display_thread.h"
#include "tessoval_test_buffer.h"
#include "vazi/device.h"
#include "vazi/display_wnd.h"
#include "vazi/pipeline.h"
#include "vazi/stream.h"
#include "vzKroval/vzKroval.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

using namespace tavrin;

namespace {

constexpr int kWidth = 2048, kHeight = 1088;

// Before any thread starts.
const bool g_private_network = platform::gige::testing::enter_private_network();
// Seconds between the simulated camera's frames; 0 until measured.
double g_camera_interval = 0;

// The application is built once, on the first call, and later calls return the same object. Each
// display benchmark calls this before it makes a Path, because Qt needs a QApplication before any
// widget exists. argc and argv are static because QApplication keeps referring to them for as long
// as it lives.
QApplication& app() {
    static int argc = 1;
    static char arg0[] = "display_path_bench";
    static char* argv[] = {arg0, nullptr};
    // A platform chosen in the environment wins, and the offscreen default has to be in place
    // before the constructor below reads it.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication a(argc, argv);
    return a;
}

// A diagonal ramp that wraps at 256 and always has its lowest bit clear: x = 100, y = 51 gives 25
// + 25 = 50, and x = 4, y = 0 gives 1, masked to 0.
std::vector<std::uint8_t> scene(int width, int height) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[y * width + x] = static_cast<std::uint8_t>((x / 4 + y / 2) & 0xFE);
    return image;
}

// Member order matters: sink and thread hold references to members declared above them, and
// destruction in reverse order ends the thread object before what it points to.
struct Path {
    ImageFiltering filtering;
    ImageSaving saving{&filtering};
    PvDisplayWnd window;
    LogBuffer log;
    WindowDisplaySink<PvDisplayWnd> sink{window};
    DisplayThread thread{&sink, &filtering, &saving, &log};
    PvBuffer buffer;

    Path() {
        window.resize(1024, 544);
        filtering.GetRangeFilter().SetEnabled(true);
        filtering.GetRangeFilter().SetDark(16);
        filtering.GetRangeFilter().SetLight(240);
    }
    // Calls the display thread's hooks directly, in their order for one buffer, so the work is
    // timed on the calling thread. The same buffer goes through on each iteration. repaint()
    // paints at once, whereas update() would wait for an event loop that does not run here.
    void run(benchmark::State& state) {
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            thread.PrepareBuffer(&buffer);
            thread.ShowBuffer(&buffer);
            thread.FinishBuffer(&buffer);
            window.repaint();
        }
        // A buffer that fails to decode goes on as received, so without this check the figures
        // could describe a path with no decoding in it.
        if (thread.GetDecodeFailureCount() != 0)
            state.SkipWithError("a frame did not decode");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Example: 200 iterations in 1 s are 5 ms each, so 0.010 * 200 / 1 = 2.0, twice the needed
        // speed.
        state.counters["vs_100fps"] = 0.010 * double(state.iterations()) / seconds;
        if (g_camera_interval > 0)
            state.counters["vs_sim_camera"] =
                g_camera_interval * double(state.iterations()) / seconds;
    }
};

// Codes one synthetic frame before timing starts, then gives the thread its settings directly, as
// no device is connected.
void KrovalPath(benchmark::State& state, bool colour) {
    app();
    vzKroval_SetNrOfThreads(4);
    Path path;
    std::int32_t line = 0;
    (colour ? vzKroval_GetModulatedWidthColor : vzKroval_GetModulatedWidth)(kWidth, &line);
    const auto image = scene(kWidth, kHeight);
    std::vector<std::uint8_t> coded(static_cast<std::size_t>(line) * kHeight);
    if (colour)
        for (int y = 0; y < kHeight; ++y)
            kr7::ModulateLineColor(image.data() + y * kWidth, coded.data() + y * line, kWidth);
    else
        kr7::ModulateImage(image.data(), coded.data(), kWidth, kHeight, line);
    // The image is as wide as a coded line in bytes, not kWidth; the decoded size comes from the
    // settings below.
    path.buffer.GetImage()->Alloc(line, kHeight, colour ? PvPixelBayerRG8 : PvPixelMono8);
    std::copy(coded.begin(), coded.end(), path.buffer.GetDataPointer());
    path.buffer.SetAcquired(static_cast<std::uint32_t>(coded.size()));
    DecodeSettings s;
    s.hasKroval = s.krovalEnabled = true;
    s.colour = colour;
    s.width = kWidth;
    s.height = kHeight;
    s.modulatedLineBytes = line;
    path.thread.ConfigureDecoding(s);
    path.run(state);
}

void BM_DisplayPathKrovalMono8(benchmark::State& state) {
    KrovalPath(state, false);
}
void BM_DisplayPathKrovalBayer(benchmark::State& state) {
    KrovalPath(state, true);
}

void BM_DisplayPathTessoval(benchmark::State& state) {
    app();
    Path path;
    const int width = 2046; // three equal thirds
    // Static, because the library may call this function several times while it settles the
    // iteration count, and coding once is enough. The third is rounded up to a multiple of 4: 2046
    // / 3 = 682 becomes 684.
    static const auto cam =
        rvltest::makeTessovalBuffer(width, kHeight, (width / 3 + 3) / 4 * 4, kHeight);
    if (!cam.fits) {
        state.SkipWithError("the codestream does not fit the camera's buffer");
        return;
    }
    // The camera's image: whole lines that hold the codestream.
    path.buffer.GetImage()->Alloc(
        static_cast<std::uint32_t>((cam.buffer.size() + kHeight - 1) / kHeight), kHeight,
        PvPixelMono8);
    std::copy(cam.buffer.begin(), cam.buffer.end(), path.buffer.GetDataPointer());
    // The codestream's own length, without the padding of the last line: 1,000,000 bytes take 920
    // lines of 1088, which leaves 960 bytes over.
    path.buffer.SetAcquired(static_cast<std::uint32_t>(cam.buffer.size()));
    DecodeSettings s;
    s.hasTessoval = s.tessovalEnabled = true;
    s.width = width;
    s.height = kHeight;
    path.thread.ConfigureDecoding(s);
    path.run(state);
}

// The reference: what a 100 fps camera leaves for one frame.
void BM_CameraInterval100fps(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(0.010);
    state.counters["vs_100fps"] = 1.0;
}

// The simulated camera at its shortest frame period: the time between the frames the host
// receives.
void BM_SimulatedCameraInterval(benchmark::State& state) {
    namespace gv = simulators::gigevision;
    // Returning early leaves g_camera_interval at 0, which makes run() omit its camera ratio.
    if (!g_private_network) {
        state.SkipWithError(platform::gige::testing::private_network_problem().c_str());
        return;
    }
    gv::CodedCameraOptions o;
    o.window_w = kWidth;
    o.height = kHeight;
    o.enabled = true;
    // Declared before the device, stream and pipeline, so it outlives them all.
    gv::CodedCamera camera(o);
    PvResult r;
    std::unique_ptr<PvDevice, void (*)(PvDevice*)> device(
        camera.running() ? PvDevice::CreateAndConnect(PvString(o.address.c_str()), &r) : nullptr,
        PvDevice::Free);
    if (!device) {
        state.SkipWithError("the simulated camera did not connect");
        return;
    }
    PvGenParameterArray* p = device->GetParameters();
    std::int64_t line = 0, shortest = 0;
    PvGenInteger* period = p->GetInteger("AcquisitionFramePeriod");
    // The shortest period is read after Width is set, and the null test comes before the first use
    // of period.
    if (!p->GetIntegerValue("WidthInterface", line).IsOK() ||
        !p->SetIntegerValue("Width", line).IsOK() || period == nullptr ||
        !period->GetMin(shortest).IsOK() || !period->SetValue(shortest).IsOK()) {
        state.SkipWithError("the simulated camera did not take its settings");
        return;
    }
    static_cast<PvDeviceGEV*>(device.get())->NegotiatePacketSize();
    std::unique_ptr<PvStream, void (*)(PvStream*)> stream(
        PvStream::CreateAndOpen(PvString(o.address.c_str()), &r), PvStream::Free);
    if (!stream) {
        state.SkipWithError("no stream");
        return;
    }
    PvPipeline pipeline(stream.get());
    pipeline.SetBufferCount(16);
    pipeline.SetBufferSize(static_cast<std::uint32_t>(device->GetPayloadSize()));
    // The pipeline runs before the camera is told to send, so buffers are waiting for the first
    // frame.
    pipeline.Start();
    p->ExecuteCommand("AcquisitionStart");
    // Waits up to 5 s for a buffer and gives it straight back, so the 16 buffers keep circulating.
    auto next = [&] {
        PvBuffer* b = nullptr;
        PvResult op;
        if (!pipeline.RetrieveNextBuffer(&b, 5000, &op).IsOK())
            return false;
        pipeline.ReleaseBuffer(b);
        return true;
    };
    bool ok = next() && next(); // under way
    auto last = std::chrono::steady_clock::now();
    double total = 0;
    for (auto _ : state) {
        if (!ok)
            break;
        ok = next();
        const auto now = std::chrono::steady_clock::now();
        // Each interval starts where the previous one ended, so the total has no gaps.
        const double interval = std::chrono::duration<double>(now - last).count();
        last = now;
        total += interval;
        state.SetIterationTime(interval);
    }
    p->ExecuteCommand("AcquisitionStop");
    pipeline.Stop();
    if (!ok) {
        state.SkipWithError("the simulated camera stopped sending");
        return;
    }
    // Reached only when no wait failed. Example: 60 intervals totalling 0.6 s give 0.01 s, or 100
    // fps.
    g_camera_interval = total / double(state.iterations());
    state.counters["fps"] = 1.0 / g_camera_interval;
}

BENCHMARK(BM_CameraInterval100fps)->UseManualTime()->Iterations(10);
// Registered ahead of the display paths because benchmarks run in this order and those read the
// interval. The fixed count avoids trial runs, each of which would connect anew.
BENCHMARK(BM_SimulatedCameraInterval)
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPathKrovalMono8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPathKrovalBayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPathTessoval)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
