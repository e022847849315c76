#pragma once
// The configuration record of a peak finder: how a 3D camera lays out its frames. A plain
// record of eight int32 fields, exchanged by pointer and copied by value.
//
// A plain record owned by whoever holds it.
#include <cstddef>
#include <cstdint>

extern "C" {

// How a camera lays out its frames; passed by pointer, copied by value.
typedef struct VzxPeakFinderConfig {
    int32_t model;       // 0 F2, 1 F3, 2 F4, 3 F5, 4 F6, 5 F7
    int32_t mode;        // 0 2D image only, 1 2D image then peak data, 2 peak data only
    int32_t resolution;  // significant bits of a peak sample: 0 = 8, 1 = 10, 2 = 12
    int32_t status_line; // "EnStatusLine"; carried only
    int32_t width;       // F3..F7: profile points; F2: first peak column (0 in mode 2)
    int32_t height;      // F2: profile points; F3..F7: first peak row (0 in mode 2)
    int32_t data_format; // "PeakDetector.DataFormat3D": the peak-row layout of F3..F7
    int32_t max_width;   // "Window.W.Max"; carried only
} VzxPeakFinderConfig;

} // extern "C"

static_assert(sizeof(VzxPeakFinderConfig) == 32, "VzxPeakFinderConfig is exchanged by value");
static_assert(offsetof(VzxPeakFinderConfig, data_format) == 24 &&
                  offsetof(VzxPeakFinderConfig, max_width) == 28,
              "VzxPeakFinderConfig fields follow each other");
