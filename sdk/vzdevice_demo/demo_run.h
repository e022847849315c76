#pragma once
// vzdevice_demo's run on its simulated camera, from discovery to saved files, as one call that
// the program makes and that tests make with the camera's faults.
//
// Threads: one run at a time in a process (the simulated camera listens on 127.0.0.1); it starts
// its threads and ends them before it returns.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace vzdevice_demo {

// What goes wrong between the simulated camera and the host; by default nothing. Frames are
// counted from 1 in each of the demo's streams.
struct CameraFaults {
    // Frames of which no packet arrives; the stream counts each lost once a later frame comes.
    std::vector<std::uint64_t> lost_frames;
    // The last frame that arrives: after it the camera's frames no longer come through (none:
    // they all do).
    std::optional<std::uint64_t> silent_after;
};

// One run: the camera discovered at `chosen` (an IP or MAC address; null: the first one found),
// with a reader slower than the camera when `slow`, saving into `folder` (null: a new folder
// under the temporary directory), the camera's link failing as `faults` say. Everything it tells
// goes to `out`. The process must be in its private network (platform/private_network.h).
// Returns 0, or 1 after a line naming the failure.
int run(const char* chosen, bool slow, const char* folder, std::FILE* out = stdout,
        const CameraFaults& faults = {});

} // namespace vzdevice_demo
