// The frame-grabber layer at 2048 x 1088 x 8 bits from each simulated board:
// - Rate: images per second through vzFg_Wait + vzFg_GetImage (null destination) beside the rate
//   the board offered in the same run (from the frames' stamps), with the frames lost between.
// - Copy: vzFg_GetImage copying into the caller's memory beside memcpy of the same images' bytes,
//   alternating, so both see the same buffers in the same cache state.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bitflow_frame_grabber.h"
#include "export_frame.h"
#include "grablink_frame_grabber.h"
#include "halvrt5_frame_grabber.h"
#include "platform/bitflow_sim.h"
#include "platform/corvlib5_sim.h"
#include "platform/grabbers/frame_source.h"
#include "platform/multicam_sim.h"
#include "platform/sapera_sim.h"
#include "sapera_frame_grabber.h"

namespace {

namespace fs = std::filesystem;
using platform::grabbers::StampedFrames;
using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1088;
// Used by the rate benchmark only; the copy benchmark paces its boards at 1000.
constexpr double kOfferedRate = 500; // frames per second the boards are paced at

// What differs between the boards: how to reach the simulator's control, and the name and text of
// the configuration file the grabber is opened with.
struct Board {
    platform::grabbers::SimBoardControl& (*control)();
    const char* file;
    const char* content;
};

// Declared without a body, so a family that lacks a specialisation below fails to link instead of
// running with a wrong board.
template <class Backend>
Board BoardOf();
template <>
Board BoardOf<vzfg::BitflowFrameGrabber>() {
    return {bitflow::sim::Control, "board.txt", "NumBuffers = 16\nErrorMode = Ignore\n"};
}
template <>
Board BoardOf<vzfg::GrablinkFrameGrabber>() {
    return {multicam::sim::Control, "bench.cam", "; camera\n"};
}
template <>
Board BoardOf<vzfg::SaperaFrameGrabber>() {
    return {sapera::sim::Control, "bench.ccf", "[General]\n"};
}
template <>
Board BoardOf<vzfg::HalvRT5FrameGrabber>() {
    return {corvlib5::sim::Control, "bench.mcf", "[Port 0]\n"};
}

// A grabber of the family at 2048 x 1088, grabbing from a board that stamps its frames.
template <class Backend>
class Grabbing {
public:
    // The order matters: the simulator is reset and scripted first, then the configuration file is
    // written, and only then is the grabber opened and started.
    explicit Grabbing(benchmark::State& state, double rate) {
        const Board board = BoardOf<Backend>();
        board.control().reset();
        board.control().setFrameSource(std::make_shared<StampedFrames>());
        board.control().setRate(rate);
        // The process id keeps benchmarks running at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("vzfg-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        const fs::path file = folder_ / board.file;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before InitFG opens it.
        std::ofstream(file) << board.content;
        handle_ = vzfg::exports::InitFG<Backend>(file.c_str());
        int32_t w = kWidth, h = kHeight;
        // The checks stop at the first failure. SetSize may change both numbers, so they are
        // compared again: a board settling on another size would make the results incomparable.
        if (handle_ == nullptr || vzfg::exports::SetSize<Backend>(handle_, &w, &h) != VZFG_OK ||
            w != kWidth || h != kHeight || vzfg::exports::StartGrab<Backend>(handle_) != VZFG_OK)
            state.SkipWithError("cannot grab at 2048 x 1088");
        control_ = board.control;
    }
    ~Grabbing() {
        // Grabbing stops before the handle is released, and the simulator is reset only once the
        // grabber no longer uses it.
        vzfg::exports::StopGrab<Backend>(handle_);
        vzfg::exports::ReleaseFG<Backend>(handle_);
        control_().reset();
        // With an error code remove_all reports a failure instead of throwing, which would end the
        // program from inside a destructor.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    vzFgHandle handle() const { return handle_; }

private:
    vzFgHandle handle_ = nullptr;
    platform::grabbers::SimBoardControl& (*control_)() = nullptr;
    fs::path folder_;
};

template <class Backend>
void BM_Rate(benchmark::State& state) {
    Grabbing<Backend> grabbing(state, kOfferedRate);
    uint64_t first = 0, last = 0, images = 0;
    // Taken after the grabber has started, so opening and configuring it do not count towards the
    // rate.
    const auto start = Clock::now();
    for (auto _ : state) {
        int32_t size = 0;
        if (vzfg::exports::Wait<Backend>(grabbing.handle(), 1000) != VZFG_OK) {
            state.SkipWithError("no image");
            break;
        }
        // With a null destination the call hands back the image in place, so no copy is part of
        // this rate.
        const void* image = vzfg::exports::GetImage<Backend>(grabbing.handle(), nullptr, &size);
        if (image == nullptr) {
            state.SkipWithError("no image");
            break;
        }
        // Taken from every image received; the first one is also kept as the start of the range.
        last = StampedFrames::stampOf(image);
        if (images++ == 0)
            first = last;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Both ends count. If the first stamp is 10, the last 1009 and 990 images arrived, the board
    // offered 1000, the ratio is 0.99 and 10 were lost. Without any image this gives 1, so the
    // ratio's division stays defined.
    const double offered = static_cast<double>(last - first + 1);
    state.counters["images_per_s"] = static_cast<double>(images) / seconds;
    state.counters["board_per_s"] = offered / seconds;
    state.counters["ratio"] = static_cast<double>(images) / offered;
    state.counters["lost"] = offered - static_cast<double>(images);
}

template <class Backend>
void BM_Copy(benchmark::State& state) {
    Grabbing<Backend> grabbing(state, 1000);
    // The first image tells the size; the destination is touched once before anything is timed.
    std::vector<uint8_t> destination;
    int32_t image_size = 0;
    if (vzfg::exports::Wait<Backend>(grabbing.handle(), 1000) != VZFG_OK ||
        vzfg::exports::GetImage<Backend>(grabbing.handle(), nullptr, &image_size) == nullptr) {
        state.SkipWithError("no image");
        return;
    }
    // Writing every byte brings the pages in now, so that page faults are not charged to whichever
    // copy comes first.
    destination.assign(static_cast<size_t>(image_size), 1);
    double copy_seconds = 0, memcpy_seconds = 0;
    int64_t copy_bytes = 0, memcpy_bytes = 0;
    int64_t i = 0;
    for (auto _ : state) {
        // Goes in as the room in the destination and comes back as the image's size, so it is set
        // anew for each image.
        int32_t size = static_cast<int32_t>(destination.size());
        if (vzfg::exports::Wait<Backend>(grabbing.handle(), 1000) != VZFG_OK) {
            state.SkipWithError("no image");
            break;
        }
        // Even rounds time memcpy and odd rounds the library's copy, which splits 400 iterations
        // into 200 each.
        if (i++ % 2 == 0) {
            // The clock starts after the wait, so the time until an image arrives belongs to
            // neither side. GetImage itself is inside both timings, which keeps its fixed cost out
            // of the comparison.
            const auto t0 = Clock::now();
            const void* image = vzfg::exports::GetImage<Backend>(grabbing.handle(), nullptr, &size);
            if (image == nullptr) {
                state.SkipWithError("no image");
                break;
            }
            std::memcpy(destination.data(), image, static_cast<size_t>(size));
            memcpy_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
            memcpy_bytes += size;
        } else {
            const auto t0 = Clock::now();
            void* copied =
                vzfg::exports::GetImage<Backend>(grabbing.handle(), destination.data(), &size);
            // The time is read before the result is checked, so the check costs the library's side
            // nothing.
            copy_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
            if (copied != destination.data()) {
                state.SkipWithError("no copy");
                break;
            }
            copy_bytes += size;
        }
        // Keeps the compiler from dropping copies whose result is not read otherwise.
        benchmark::DoNotOptimize(destination.data());
    }
    // Bytes per second, or 0 when the run ended before this kind of copy was timed.
    const double copy_rate = copy_seconds > 0 ? copy_bytes / copy_seconds : 0;
    const double memcpy_rate = memcpy_seconds > 0 ? memcpy_bytes / memcpy_seconds : 0;
    state.counters["copy_GBps"] = copy_rate / 1e9;
    state.counters["memcpy_GBps"] = memcpy_rate / 1e9;
    // 1 means the library copies as fast as memcpy; at 8 GB/s beside 10 GB/s it would be 0.8.
    state.counters["ratio"] = memcpy_rate > 0 ? copy_rate / memcpy_rate : 0;
}

// The iteration count is fixed, so a run at 500 frames per second lasts about two seconds. Real
// time is reported because the loop mostly waits, and processor time would hide that.
BENCHMARK_TEMPLATE(BM_Rate, vzfg::BitflowFrameGrabber)->Iterations(1000)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rate, vzfg::GrablinkFrameGrabber)->Iterations(1000)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rate, vzfg::SaperaFrameGrabber)->Iterations(1000)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rate, vzfg::HalvRT5FrameGrabber)->Iterations(1000)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Copy, vzfg::BitflowFrameGrabber)->Iterations(400)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Copy, vzfg::GrablinkFrameGrabber)->Iterations(400)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Copy, vzfg::SaperaFrameGrabber)->Iterations(400)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Copy, vzfg::HalvRT5FrameGrabber)->Iterations(400)->UseRealTime();

} // namespace

// Stands outside the unnamed namespace because it defines main, which needs external linkage.
BENCHMARK_MAIN();
