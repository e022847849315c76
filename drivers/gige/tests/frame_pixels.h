// Samples of a frame's plane 0 through its offset table.
#pragma once

#include <cstdint>

#include "acquire/frame.h"

namespace gige_test {

// The byte of sample (x, y).
inline const uint8_t* At(orv3d::core::Frame* frame, int x, int y) {
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    orv3d_error e{};
    if (orv3d_frame_get_vpa(frame, 0, &base, &vpa, &e) != 0)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(base + vpa[x].column + vpa[y].row);
}

inline const uint8_t* Pixels(orv3d::core::Frame* frame) {
    return At(frame, 0, 0);
}

} // namespace gige_test
