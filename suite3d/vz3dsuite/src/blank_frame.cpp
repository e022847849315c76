// Clearing a frame to black through its offset table, and the shared blank frame.
#include "vz3dsuite/blank_frame.h"

#include <algorithm>
#include <cstring>

#include "orv3d/client/frame.h"

namespace vz3dsuite {

void ClearFrame(const orv3d::Frame& frame) {
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    frame.get_vpa(0, &base, &vpa);
    const int32_t width = frame.get_width();
    const int32_t height = frame.get_height();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            base[vpa[x].column + vpa[y].row] = 0;
}

orv3d::Frame ZeroFrame(int32_t width, int32_t height) {
    orv3d::Frame frame(std::max(width, 1), std::max(height, 1), 1, ORV3D_DATATYPE_UINT8);
    ClearFrame(frame);
    return frame;
}

const orv3d::Frame& GetBlankFrame() {
    // Made on first use, destroyed when the program ends.
    static const orv3d::Frame blank(2048, 1096, 1, ORV3D_DATATYPE_UINT8);
    static bool cleared = false;
    if (!cleared) {
        ClearFrame(blank);
        cleared = true;
    }
    return blank;
}

} // namespace vz3dsuite
