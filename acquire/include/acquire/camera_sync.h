#pragma once
// Camera synchronisation: groups the current frames of several cameras by their hardware
// timestamps and a condition text that relates pairs of camera clocks, e.g. "t0=t1/2:50+1000"
// (camera 0's clock reads half of camera 1's plus 1000, give or take 50).
//
// Threads: the calls keep no state and run on several threads at once; the caller owns every
// array it passes and gets back.
#include <cstdint>

#include "acquire/orv3d_error.h"
#include "platform/export.h"

extern "C" {

// One parsed term of the condition text.
typedef struct SyncCondition {
    int32_t camera_a;
    int32_t divisor_a;
    int32_t camera_b;
    int32_t divisor_b;
    int64_t tolerance;
    int64_t offset;
} SyncCondition;

// groups receives `count` group numbers (0 first, in order of time) on success only.
VZ_EXPORT int orv3d_camera_sync(const int64_t* timestamps, int32_t count, const char* condition,
                                int32_t* groups, orv3d_error* err);

} // extern "C"

static_assert(sizeof(SyncCondition) == 32, "SyncCondition has a fixed layout");
