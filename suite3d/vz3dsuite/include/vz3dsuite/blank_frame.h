#pragma once
// Frames of 8-bit black pixels: clearing one, and the program-wide blank image the grabber
// thread shows when a camera delivers no 2D image.
#include <cstdint>

namespace orv3d {
class Frame;
}

namespace vz3dsuite {

// Sets every pixel of plane 0 of an 8-bit frame to 0, row by row through its offset table.
void ClearFrame(const orv3d::Frame& frame);
// A cleared 8-bit frame of the size (at least 1 x 1).
orv3d::Frame ZeroFrame(int32_t width, int32_t height);

// 2048 x 1096, one 8-bit plane, cleared on the first call; the same frame on every call until
// the program ends. Grabber thread only (its first-use flags have no lock).
const orv3d::Frame& GetBlankFrame();

} // namespace vz3dsuite
