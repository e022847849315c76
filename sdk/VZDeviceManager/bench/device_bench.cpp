// The device's grab thread on the fake GigE Vision camera at 1024 x 1024 Mono8 and its top rate,
// read through getImage and removeImageFromQueue, beside Aravis's own stream loop on the same
// camera in the same run: frames per second, the share of offered frames delivered and CPU
// seconds per frame, with the ratios to Aravis printed at the end.
// Run as root: the benchmark moves into a private network namespace.
#include "VZDeviceManager/VZDeviceManager.h"
#include "platform/gige/testing.h"

#include <arv.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <thread>

namespace sim = platform::gige::testing;

namespace {

// Runs during static initialization, before main and so before either benchmark opens a camera or
// starts a thread. Both benchmarks test the result and skip with an error when it is false.
const bool g_private = sim::enter_private_network();
// 1024 x 1024 pixels at one byte each are 1,048,576 bytes a frame, about 210 MB per second at 200
// frames.
constexpr uint32_t kSide = 1024;

struct Figures {
    double fps = 0, cpu_per_frame = 0;
};
// Each stays at zero when its benchmark is skipped or filtered out; main takes fps above zero as
// proof of a finished run.
Figures g_device, g_aravis;

// Counts the CPU time of the whole process, not of the calling thread, so the work of the grab
// thread is included.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wall_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_DeviceGrabThread(benchmark::State& state) {
    if (!g_private) {
        state.SkipWithError("needs a private network namespace (root)");
        return;
    }
    sim::FakeGigeCamera camera;
    camera.set_frame_size(kSide, kSide);
    VZDeviceManager manager;
    ICameraDevice* device = manager.getCameraDevice();
    if (device->connect(0) != 0) {
        state.SkipWithError("camera not reached");
        return;
    }
    // The period is in microseconds: 1,000,000 / 5000 = 200 frames per second, the rate the Aravis
    // loop asks for too.
    device->setFeatureInt("AcquisitionFramePeriod", 5000); // 200 frames per second at most
    // startGrab keeps its caller waiting until the run ends, so it needs a thread of its own while
    // this one reads frames. The async policy matters: a deferred task would not start before
    // run.get.
    auto run = std::async(std::launch::async, [&] { return device->startGrab(false, false); });
    std::uint64_t offered0 = 0;
    // The call fails until there is a stream to count on. Its first success also leaves the
    // baseline in offered0.
    while (device->getTotalFrames(offered0) != 0) // the run's stream exists
        std::this_thread::yield();
    int64_t delivered = 0;
    const double cpu0 = cpu_seconds(), wall0 = wall_seconds();
    for (auto _ : state) {
        VZCameraBuffer display;
        // A nonzero result means no frame to read yet. At 5 ms a frame, the 200 microsecond sleep
        // allows about 25 polls.
        while (device->getImage(&display, nullptr) != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        delete[] display.data;
        device->removeImageFromQueue();
        ++delivered;
    }
    const double wall = wall_seconds() - wall0, cpu = cpu_seconds() - cpu0;
    // Read before stopGrab, because the stream that keeps the count ends with the run.
    std::uint64_t offered = 0;
    device->getTotalFrames(offered);
    device->stopGrab();
    run.get();
    device->disconnect();
    // Leaves out frames counted before the timed loop: a baseline of 3 and a final count of 253
    // give 250 offered, and 200 delivered are then 0.8.
    offered -= offered0;
    g_device = {static_cast<double>(delivered) / wall, cpu / static_cast<double>(delivered)};
    state.counters["fps"] = g_device.fps;
    state.counters["delivered_of_offered"] =
        offered != 0 ? static_cast<double>(delivered) / static_cast<double>(offered) : 0.0;
    state.counters["cpu_s_per_frame"] = g_device.cpu_per_frame;
}
// 200 frames at 200 per second take about a second. Real time is used because much of the work
// happens off the benchmark's own thread.
BENCHMARK(BM_DeviceGrabThread)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AravisStreamLoop(benchmark::State& state) {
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
    // Keeps Aravis on its ordinary UDP socket. The options apply to streams created afterwards, so
    // this precedes arv_camera_create_stream.
    arv_gv_device_set_stream_options(ARV_GV_DEVICE(arv_camera_get_device(cam)),
                                     ARV_GV_STREAM_OPTION_PACKET_SOCKET_DISABLED);
    arv_camera_set_frame_rate(cam, 200.0, nullptr);
    ArvStream* stream = arv_camera_create_stream(cam, nullptr, nullptr, &error);
    const size_t payload = arv_camera_get_payload(cam, nullptr);
    // Aravis fills only buffers that were pushed to it. These four circulate: each one popped in
    // the loop is pushed back, even when its frame is incomplete.
    for (int i = 0; i < 4; ++i)
        arv_stream_push_buffer(stream, arv_buffer_new(payload, nullptr));
    arv_camera_start_acquisition(cam, nullptr);
    int64_t frames = 0;
    const double cpu0 = cpu_seconds(), wall0 = wall_seconds();
    for (auto _ : state) {
        // The timeout is in microseconds, so one second. A timeout uses up an iteration without
        // counting a frame.
        ArvBuffer* b = arv_stream_timeout_pop_buffer(stream, 1000000);
        if (b == nullptr)
            continue;
        if (arv_buffer_get_status(b) == ARV_BUFFER_STATUS_SUCCESS)
            ++frames;
        arv_stream_push_buffer(stream, b);
    }
    const double wall = wall_seconds() - wall0, cpu = cpu_seconds() - cpu0;
    arv_camera_stop_acquisition(cam, nullptr);
    g_object_unref(stream);
    g_object_unref(cam);
    if (frames > 0)
        g_aravis = {static_cast<double>(frames) / wall, cpu / static_cast<double>(frames)};
    state.counters["fps"] = g_aravis.fps;
    state.counters["cpu_s_per_frame"] = g_aravis.cpu_per_frame;
}
BENCHMARK(BM_AravisStreamLoop)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A ratio needs both runs. 190 against 200 frames per second prints 0.95; for CPU per frame, a
    // value below 1 means the device used less.
    if (g_device.fps > 0 && g_aravis.fps > 0)
        std::printf("device/aravis: fps %.2f, cpu per frame %.2f\n", g_device.fps / g_aravis.fps,
                    g_device.cpu_per_frame / g_aravis.cpu_per_frame);
    return 0;
}
