// Streaming from the fake GigE Vision camera at 1024 x 1024 Mono8 through vzcCameraLib beside
// Aravis's own acquisition loop on the same camera, each on the standard socket (argument 0) and
// on the packet socket (argument 1; vzInitFilterDriver for vzcCameraLib, Aravis's default when
// the process may open one), and debayering and colour to grey beside OpenCV's cvtColor (single
// thread each).
// Run as root: the benchmark moves into a private network namespace.
#include "vzcCameraLib/vzcCameraLib.h"

#include "platform/gige/testing.h"

#include <arv.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#ifdef VZ_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace sim = platform::gige::testing;

namespace {

// Times streaming and pixel conversion, pairing the library's functions with Aravis and OpenCV
// doing like work. Both streaming benchmarks start their own simulated camera, set 200 frames per
// second, fetch 200 frames and pass their counts to report(). The conversion benchmarks work on
// fixed noise images and give megapixels per second through set_rate(). The namespace is entered
// before main; if that fails, the streaming runs are skipped and the conversions still run.
const bool g_private = sim::enter_private_network();
constexpr uint32_t kSide = 1024;

// CPU time of the whole process, summed over its threads, so receiving threads count and not just
// the benchmark loop.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A rate counter is divided by the elapsed time, which is real time for the streaming runs. 200
// frames in one second give 200 fps; 0.5 s of CPU over them gives 0.0025 per frame. With no
// complete frame the cost is 0, avoiding a division by zero.
void report(benchmark::State& state, int64_t frames, int64_t incomplete, double cpu0) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["incomplete"] = static_cast<double>(incomplete);
    state.counters["cpu_s_per_frame"] =
        frames > 0 ? (cpu_seconds() - cpu0) / static_cast<double>(frames) : 0.0;
}

void BM_StreamVzcCameraLib(benchmark::State& state) {
    if (!g_private) {
        // SkipWithError() only marks the run, so the return is needed as well.
        state.SkipWithError("needs a private network namespace (root)");
        return;
    }
    sim::FakeGigeCamera camera;
    camera.set_frame_size(kSide, kSide);
    static vzdiscovery_t discovery;
    vzcamera_t cam{};
    if (vzDiscovery(&discovery, 0) != 0 || vzConnect(discovery.cameras[0], &cam) != 0) {
        state.SkipWithError("camera not reached");
        return;
    }
    // The camera sets the pace, so 200 iterations take about a second and fps cannot stay above
    // 200. The difference between the libraries shows in CPU time per frame and in incomplete
    // frames.
    vzSetCameraFeatureInt(&cam, "AcquisitionFramePeriod", 5000); // 200 frames per second
    // Packet size and socket type are settled before the stream channel is opened, and the channel
    // is open before frames are requested.
    vzFindMaxPacketSize(&cam, 9000, 576, 4);
    if (state.range(0) != 0 && vzInitFilterDriver(&cam) != 0) {
        state.SkipWithError("no packet socket");
        return;
    }
    vzOpenStreamChannel(&cam);
    vzGrab(&cam, 0);
    // One byte per Mono8 pixel, reused for each frame.
    std::vector<uint8_t> data(kSide * kSide);
    vzimage_t image{};
    image.data = data.data();
    int64_t frames = 0, incomplete = 0;
    // Read after the setup, so connecting and the packet-size search are not charged to the
    // frames.
    const double cpu0 = cpu_seconds();
    for (auto _ : state) {
        // A non-zero result counts as incomplete, whatever the cause, time-outs included.
        if (vzGetImageBuffer(&cam, &image) == 0)
            ++frames;
        else
            ++incomplete;
    }
    // Taken before the camera is stopped, to keep the shutdown out of the CPU time.
    report(state, frames, incomplete, cpu0);
    vzFreeze(&cam);
    vzDisconnect(&cam);
    vzFreeDiscovery(&discovery);
}
BENCHMARK(BM_StreamVzcCameraLib)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_StreamAravisLoop(benchmark::State& state) {
    if (!g_private) {
        state.SkipWithError("needs a private network namespace (root)");
        return;
    }
    sim::FakeGigeCamera camera;
    camera.set_frame_size(kSide, kSide);
    GError* error = nullptr;
    ArvCamera* cam = arv_camera_new("127.0.0.1", &error);
    if (cam == nullptr) {
        g_clear_error(&error);
        state.SkipWithError("camera not reached");
        return;
    }
    // Set before the stream is created, since a stream takes its options at creation. Argument 1
    // keeps the default, which uses a packet socket where permitted.
    if (state.range(0) == 0)
        arv_gv_device_set_stream_options(ARV_GV_DEVICE(arv_camera_get_device(cam)),
                                         ARV_GV_STREAM_OPTION_PACKET_SOCKET_DISABLED);
    arv_camera_set_frame_rate(cam, 200.0, nullptr);
    ArvStream* stream = arv_camera_create_stream(cam, nullptr, nullptr, &error);
    const size_t payload = arv_camera_get_payload(cam, nullptr);
    // Aravis fills only buffers that were pushed, and the stream takes ownership of them. Four let
    // reception go on while one is being looked at.
    for (int i = 0; i < 4; ++i)
        arv_stream_push_buffer(stream, arv_buffer_new(payload, nullptr));
    arv_camera_start_acquisition(cam, nullptr);
    int64_t frames = 0, incomplete = 0;
    const double cpu0 = cpu_seconds();
    for (auto _ : state) {
        // Waits at most 1,000,000 microseconds, one second.
        ArvBuffer* b = arv_stream_timeout_pop_buffer(stream, 1000000);
        // A time-out brings no buffer, so there is nothing to give back and the push below is
        // skipped.
        if (b == nullptr) {
            ++incomplete;
            continue;
        }
        if (arv_buffer_get_status(b) == ARV_BUFFER_STATUS_SUCCESS)
            ++frames;
        else
            ++incomplete;
        // Given back whatever its status; otherwise the stream would run out after four frames.
        arv_stream_push_buffer(stream, b);
    }
    report(state, frames, incomplete, cpu0);
    arv_camera_stop_acquisition(cam, nullptr);
    // The stream is released before the camera it came from.
    g_object_unref(stream);
    g_object_unref(cam);
}
BENCHMARK(BM_StreamAravisLoop)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

std::vector<uint8_t> bayer_image(uint32_t w, uint32_t h) {
    std::vector<uint8_t> v(static_cast<size_t>(w) * h);
    // The fixed seed gives the same bytes on each run, so timings compare like with like. Noise
    // also keeps the input from being flat.
    std::mt19937 rng(1);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

std::vector<uint16_t> bayer_image10(uint32_t w, uint32_t h) {
    std::vector<uint16_t> v(static_cast<size_t>(w) * h);
    std::mt19937 rng(1);
    for (auto& b : v)
        b = static_cast<uint16_t>(rng() & 0x3FF);
    return v;
}

void set_rate(benchmark::State& state, double pixels_per_iteration) {
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * pixels_per_iteration / 1e6,
                           benchmark::Counter::kIsRate);
}

void BM_DebayerBilinear8(benchmark::State& state) {
    const auto src = bayer_image(kSide, kSide);
    // Three output bytes per pixel, 3,145,728 in all.
    std::vector<uint8_t> dst(src.size() * 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vzDebayerBilinear8(src.data(), dst.data(), kSide, kSide, 0x01080009));
    set_rate(state, kSide * kSide);
}
BENCHMARK(BM_DebayerBilinear8)->Unit(benchmark::kMillisecond);

void BM_DebayerNearestNeighbor8(benchmark::State& state) {
    const auto src = bayer_image(kSide, kSide);
    std::vector<uint8_t> dst(src.size() * 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vzDebayerNearestNeighbor8(src.data(), dst.data(), kSide, kSide, 0x01080009));
    set_rate(state, kSide * kSide);
}
BENCHMARK(BM_DebayerNearestNeighbor8)->Unit(benchmark::kMillisecond);

// Argument: the output type, RGB8 (0x02180014) or RGB10 (0x02300018).
void BM_DebayerBilinear10(benchmark::State& state) {
    const auto src = bayer_image10(kSide, kSide);
    // Three 16-bit elements per pixel, enough for RGB10; RGB8 output needs half of these bytes.
    std::vector<uint16_t> dst(src.size() * 3);
    const auto out = static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vzDebayerBilinear10(src.data(), dst.data(), kSide, kSide, 0x0110000D, out));
    set_rate(state, kSide * kSide);
}
BENCHMARK(BM_DebayerBilinear10)->Arg(0x02180014)->Arg(0x02300018)->Unit(benchmark::kMillisecond);

void BM_DebayerNearestNeighbor10(benchmark::State& state) {
    const auto src = bayer_image10(kSide, kSide);
    // Sized for the wider RGB10 output, as in the bilinear case.
    std::vector<uint16_t> dst(src.size() * 3);
    const auto out = static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vzDebayerNearestNeighbor10(src.data(), dst.data(), kSide, kSide, 0x0110000D, out));
    set_rate(state, kSide * kSide);
}
BENCHMARK(BM_DebayerNearestNeighbor10)
    ->Arg(0x02180014)
    ->Arg(0x02300018)
    ->Unit(benchmark::kMillisecond);

void BM_Mono10ToMono8(benchmark::State& state) {
    const auto src = bayer_image10(kSide, kSide);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vzMono10ToMono8(src.data(), dst.data(), static_cast<uint32_t>(src.size())));
    set_rate(state, kSide * kSide);
}
BENCHMARK(BM_Mono10ToMono8)->Unit(benchmark::kMillisecond);

void BM_RGB8ToMono8(benchmark::State& state) {
    // A noise image three times as wide serves as interleaved RGB, one byte per channel.
    const auto src = bayer_image(kSide * 3, kSide);
    std::vector<uint8_t> dst(src.size() / 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vzRGB8ToMono8(src.data(), dst.data(), static_cast<uint32_t>(src.size())));
    set_rate(state, kSide * kSide);
}
BENCHMARK(BM_RGB8ToMono8)->Unit(benchmark::kMillisecond);

#ifdef VZ_HAVE_OPENCV
void BM_OpenCvBayerToRgb(benchmark::State& state) {
    // OpenCV would otherwise spread the conversion over several threads.
    cv::setNumThreads(1);
    const auto src = bayer_image(kSide, kSide);
    // Wraps the vector without copying, so src must outlive the Mat. The constructor takes a
    // non-const pointer, hence the cast; cvtColor only reads its input.
    const cv::Mat in(kSide, kSide, CV_8UC1, const_cast<uint8_t*>(src.data()));
    // Allocated by the first conversion and reused by the later ones, as size and type stay the
    // same.
    cv::Mat out;
    for (auto _ : state)
        cv::cvtColor(in, out, cv::COLOR_BayerBG2RGB);
    set_rate(state, kSide * kSide);
}
BENCHMARK(BM_OpenCvBayerToRgb)->Unit(benchmark::kMillisecond);

void BM_OpenCvBayer16ToRgb(benchmark::State& state) {
    cv::setNumThreads(1);
    const auto src = bayer_image10(kSide, kSide);
    // The 10-bit values are handled as plain 16-bit samples, so the output has 16 bits per channel
    // too.
    const cv::Mat in(kSide, kSide, CV_16UC1, const_cast<uint16_t*>(src.data()));
    cv::Mat out;
    for (auto _ : state)
        cv::cvtColor(in, out, cv::COLOR_BayerBG2RGB);
    set_rate(state, kSide * kSide);
}
BENCHMARK(BM_OpenCvBayer16ToRgb)->Unit(benchmark::kMillisecond);

void BM_OpenCvRgbToGrey(benchmark::State& state) {
    cv::setNumThreads(1);
    const auto src = bayer_image(kSide * 3, kSide);
    // 1024 columns of three bytes match the 3072-byte rows of the vector, with no padding.
    const cv::Mat in(kSide, kSide, CV_8UC3, const_cast<uint8_t*>(src.data()));
    cv::Mat out;
    for (auto _ : state)
        cv::cvtColor(in, out, cv::COLOR_RGB2GRAY);
    set_rate(state, kSide * kSide);
}
BENCHMARK(BM_OpenCvRgbToGrey)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
