#pragma once
// The loop every grabber driver's benchmark measures: frames per second through the driver's
// grab, wait, get_frame and release at the board's full rate, checking that no frame's bytes
// were copied.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "acquire/frame.h"
#include "acquire/frame_grabber.h"
#include "platform/grabbers/frame_source.h"

namespace orv3d::driver::bench {

// Leaves the board's buffers as they are, so that the board costs nothing and the driver is
// measured.
class UntouchedFrames : public platform::grabbers::FrameSource {
public:
    void fill(const platform::grabbers::FrameTarget&, uint64_t) override {}
};

// Runs the loop on `driver` opened with `config`. `sdk_buffers`, called once grabbing runs, lists
// the SDK's own buffers: a frame whose plane 0 lies elsewhere counts as `frame_bytes` copied,
// and the run fails, since the drivers hand out the SDK's buffers as they are.
inline void RunGrabLoop(benchmark::State& state, const char* driver, const std::string& config,
                        int64_t frame_bytes,
                        const std::function<std::vector<const void*>()>& sdk_buffers) {
    orv3d::core::FrameGrabber* g = nullptr;
    orv3d_error e{};
    if (orv3d_frame_grabber_new_from_file(driver, config.c_str(), &g, &e) != 0) {
        state.SkipWithError(e.message);
        return;
    }
    orv3d_frame_grabber_grab(g, &e);
    const std::vector<const void*> buffers = sdk_buffers();
    int64_t copied = 0;
    for (auto _ : state) {
        if (orv3d_frame_grabber_wait(g, 1000, &e) != 0) {
            state.SkipWithError("no frame");
            break;
        }
        orv3d::core::Frame* f = nullptr;
        orv3d_frame_grabber_get_frame(g, &f, &e);
        char* base = nullptr;
        const VpaEntry* vpa = nullptr;
        orv3d_frame_get_vpa(f, 0, &base, &vpa, nullptr);
        if (std::find(buffers.begin(), buffers.end(), base) == buffers.end())
            copied += frame_bytes;
        orv3d_frame_release(f, nullptr);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_copied_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(copied) / state.iterations() : 0;
    orv3d_frame_grabber_freeze(g, &e);
    orv3d_frame_grabber_release(g);
    if (copied != 0)
        state.SkipWithError("the driver copied frame bytes");
}

} // namespace orv3d::driver::bench
