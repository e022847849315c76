#pragma once
// The driver plug-in contract: a ".fgd" file exports these eight entry points under exactly these
// undecorated names. Every entry point accepts a null record and never lets an exception out.
//
// Threads: the library calls a driver's entry points one at a time per grabber; a driver owns
// its buffers until their frames' release callback gives them back.
#include <cstdint>

#include "acquire/frame.h"

namespace orv3d {

extern "C" {
typedef int32_t (*FgdInitFn)(orv3d::core::FrameGrabber* owner, const char* config, void** handle,
                             orv3d_error* err);
typedef int32_t (*FgdFreezeFn)(void* handle, orv3d_error* err);
typedef int32_t (*FgdGrabFn)(void* handle, orv3d_error* err);
typedef int32_t (*FgdWaitFn)(void* handle, uint32_t timeout_ms, orv3d_error* err);
typedef orv3d::core::Frame* (*FgdGetFrameFn)(void* handle, orv3d_error* err);
typedef int32_t (*FgdGetLostFramesCounterFn)(void* handle, orv3d_error* err);
typedef int32_t (*FgdReconfigFn)(void* handle, const char* config, orv3d_error* err);
typedef int32_t (*FgdReleaseFn)(void* handle, orv3d_error* err);
}

// The bound entry points of one driver file.
struct FgdDriver {
    FgdFreezeFn freeze = nullptr;
    FgdGetFrameFn get_frame = nullptr;
    FgdGetLostFramesCounterFn get_lost_frames_counter = nullptr;
    FgdGrabFn grab = nullptr;
    FgdInitFn init = nullptr;
    FgdReconfigFn reconfig = nullptr;
    FgdReleaseFn release = nullptr;
    FgdWaitFn wait = nullptr;
};

// The entry-point names, in the order the library binds them.
inline constexpr const char* kFgdEntryPoints[] = {"freeze", "get_frame", "get_lost_frames_counter",
                                                  "grab",   "init",      "release",
                                                  "wait",   "reconfig"};

} // namespace orv3d
