#pragma once
// The error record every orv3d_* function fills: exchanged between modules built separately, so
// its layout is fixed.
//
// The caller owns the record; a call writes only the record it is given.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct orv3d_error {
    int32_t code;      // 0 after success, a negative code after a failure
    char message[512]; // NUL-terminated, at most 511 characters; empty after success
} orv3d_error;

} // extern "C"

static_assert(sizeof(orv3d_error) == 516, "orv3d_error is exchanged with a fixed layout");
static_assert(offsetof(orv3d_error, message) == 4, "orv3d_error fields follow each other");
