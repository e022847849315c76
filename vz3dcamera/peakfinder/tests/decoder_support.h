#pragma once
// Running the four decode routines through one call, so that tables of cases can name them.
#include <cstdint>
#include <vector>

#include "vzxpeakfinder/vzxpeakfinder.h"

namespace peakfinder_test {

enum class Routine { Profile, Quality, Width, LineScan };

inline const char* NameOf(Routine r) {
    switch (r) {
    case Routine::Profile:
        return "profile";
    case Routine::Quality:
        return "quality";
    case Routine::Width:
        return "width";
    default:
        return "line scan";
    }
}

// What an output element holds when the routine did not write it.
inline constexpr float kUntouched = 48879.0f; // 0xBEEF, also as a uint16

// Calls the routine with an output of `length` elements (at least `buffer` long, pre-filled
// with kUntouched); line-scan values come back as floats.
inline int32_t Decode(Routine r, orv3d_vzx_peak_finder* finder, orv3d::core::Frame* frame,
                      int32_t plane, std::vector<float>& out, int32_t length, int32_t peak,
                      orv3d_error* err) {
    switch (r) {
    case Routine::Profile:
        return orv3d_vzx_peak_finder_get_profile(finder, frame, plane, out.data(), length, peak,
                                                 err);
    case Routine::Quality:
        return orv3d_vzx_peak_finder_get_quality(finder, frame, plane, out.data(), length, peak,
                                                 err);
    case Routine::Width:
        return orv3d_vzx_peak_finder_get_width(finder, frame, plane, out.data(), length, peak, err);
    case Routine::LineScan: {
        std::vector<uint16_t> scan(out.size(), static_cast<uint16_t>(kUntouched));
        const int32_t rc = orv3d_vzx_peak_finder_get_linescan(finder, frame, plane, scan.data(),
                                                              length, peak, err);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = scan[i];
        return rc;
    }
    }
    return 0;
}

} // namespace peakfinder_test
