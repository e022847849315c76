// The display path of one frame at 2048 x 1088: Kroval decode on 4 workers, attach, conversion
// with the range filter, paint offscreen - Mono8 and Bayer, with Tessoval's path beside them.
// Each reports "vs_100fps": the 10 ms interval of a 100 fps camera over the time per frame (1.0
// or more keeps up).
#include "kr7evaluator/modulator.h"
#include "tavrin/display_thread.h"
#include "tessoval_test_buffer.h"
#include "vzKroval/vzKroval.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

using namespace tavrin;

namespace {

constexpr int kWidth = 2048, kHeight = 1088;

QApplication& app() {
    static int argc = 1;
    static char arg0[] = "display_path_bench";
    static char* argv[] = {arg0, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication a(argc, argv);
    return a;
}

std::vector<std::uint8_t> scene(int width, int height) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[y * width + x] = static_cast<std::uint8_t>((x / 4 + y / 2) & 0xFE);
    return image;
}

struct Path {
    ImageFiltering filtering;
    ImageSaving saving{&filtering};
    PvDisplayWnd window;
    LogBuffer log;
    DisplayThread thread{&window, &filtering, &saving, &log};
    PvBuffer buffer;

    Path() {
        window.resize(1024, 544);
        filtering.GetRangeFilter().SetEnabled(true);
        filtering.GetRangeFilter().SetDark(16);
        filtering.GetRangeFilter().SetLight(240);
    }
    void run(benchmark::State& state) {
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            thread.PrepareBuffer(&buffer);
            thread.ShowBuffer(&buffer);
            thread.FinishBuffer(&buffer);
            window.repaint();
        }
        if (thread.GetDecodeFailureCount() != 0)
            state.SkipWithError("a frame did not decode");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["vs_100fps"] = 0.010 * double(state.iterations()) / seconds;
    }
};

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

BENCHMARK(BM_CameraInterval100fps)->UseManualTime()->Iterations(10);
BENCHMARK(BM_DisplayPathKrovalMono8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPathKrovalBayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPathTessoval)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
