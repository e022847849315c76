// The viewer's render path per frame (copy of the device's buffer, QImage, pixmap conversion,
// paint) beside a plain QImage blit of the same image, at 2048 x 1088 in Mono8 and RGB8; the
// ratios of frames per second (render path / blit, goal >= 0.5) are printed at the end.
#include "render_worker.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 2048, kHeight = 1088;
// Frames per second by benchmark name, filled by Collect during the run and read by main for the
// ratios.
std::map<std::string, double> g_rate;

// Tightly packed test pixels, one byte each for mono and three for colour: 2,228,224 or 6,684,672
// bytes. The values wrap at 256, so byte 36 is 252 and byte 37 is 3.
std::vector<std::uint8_t> pixels(bool color) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(kWidth) * kHeight * (color ? 3 : 1));
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<std::uint8_t>(i * 7);
    return p;
}

// Allocation, copy, conversion and painting all happen inside the timed loop, because together
// they are the cost of a frame; only the source and the target are prepared outside.
void renderPath(benchmark::State& state, bool color) {
    const auto source = pixels(color);
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        // The device hands over a copy it allocated; the worker frees it after the hand-over.
        VZCameraBuffer buffer;
        buffer.width = kWidth;
        buffer.height = kHeight;
        buffer.isColor = color;
        buffer.data = new std::uint8_t[source.size()];
        std::memcpy(buffer.data, source.data(), source.size());
        const QImage image = vzviewer::RenderWorkerThread::toImage(buffer);
        // Freed before the image is used, so this relies on toImage returning an image with pixels
        // of its own.
        delete[] buffer.data;
        const QPixmap pixmap = QPixmap::fromImage(image);
        QPainter painter(&target);
        painter.drawPixmap(0, 0, pixmap);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    // kIsRate divides the iteration count by the measured time, and since an iteration is one
    // frame the result is frames per second.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void blit(benchmark::State& state, bool color) {
    auto source = pixels(color);
    // This QImage does not copy the pixels, so source has to outlive it. The row length is given
    // explicitly, 2048 bytes for mono and 6144 for RGB, since the rows have no padding.
    const QImage image(source.data(), kWidth, kHeight, kWidth * (color ? 3 : 1),
                       color ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(0, 0, image);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Prints results as the console reporter does and also keeps each rate for the ratios at the end.
class Collect : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // A run without the counter, such as one that failed early, is left out of the map.
            const auto it = r.counters.find("frames/s");
            if (it != r.counters.end())
                g_rate[r.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// The function's name is the benchmark's name, and main builds the same names from "BM_", the
// format and "_blit", so renaming one loses its ratio.
void BM_Mono8(benchmark::State& s) {
    renderPath(s, false);
}
void BM_Mono8_blit(benchmark::State& s) {
    blit(s, false);
}
void BM_RGB8(benchmark::State& s) {
    renderPath(s, true);
}
void BM_RGB8_blit(benchmark::State& s) {
    blit(s, true);
}
BENCHMARK(BM_Mono8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mono8_blit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGB8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGB8_blit)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Has to be set before the application object is made, since Qt chooses its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* format : {"Mono8", "RGB8"}) {
        // Looking up a missing name inserts 0, so a benchmark left out by a filter gives no ratio
        // and no division by zero. Rates of 120 and 200 would print 0.60.
        const double a = g_rate[std::string("BM_") + format];
        const double b = g_rate[std::string("BM_") + format + "_blit"];
        if (a > 0 && b > 0)
            std::printf("%s render path / QImage blit: %.2f\n", format, a / b);
    }
    return 0;
}
