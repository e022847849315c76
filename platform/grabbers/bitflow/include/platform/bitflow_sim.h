#pragma once
// Test controls of the simulated BitFlow boards.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/grabbers/sim_board.h"

namespace bitflow::sim {

// Rate, triggers, drops, stalls, frame source and failures. Failures are named "open", "setup",
// "cirControl", "CiAqFrameSize" (the code is the result), "waitDoneFrame" (throws BFException
// with the code as error number) and "waitDoneFrame:result" (returns the code).
VZ_EXPORT platform::grabbers::SimBoardControl& Control();

// Two boards of 640 x 480, one byte per pixel, 8 bits; widths up to 8192 in steps of 8.
VZ_EXPORT void Reset();
VZ_EXPORT void SetPixelFormat(int bytes_per_pixel, int bit_depth);
VZ_EXPORT void SetMaxSize(uint32_t width, uint32_t height);
// Makes the ring of every set-up interface report an error.
VZ_EXPORT void RaiseRingError(int error_number);

struct Setup {
    int buffers = 0;
    int error_mode = -1;
    int option = -1;
};
struct Record {
    int open_boards = 0;
    uint32_t last_open_mode = 0;
    Setup last_setup;
    int setups = 0;
    uint32_t last_timeout = 0;
    uint32_t width = 0, height = 0; // board 0's frame size
    // Every CiAqFrameSize request (width, height), granted or not, in order.
    std::vector<std::pair<uint32_t, uint32_t>> frame_size_requests;
    int last_control_command = -1;
    int last_control_option = -1;
    std::vector<int> shown_errors;
    int held_buffers = 0; // done buffers not yet given back, over every ring
};
VZ_EXPORT Record Inspect();

// The buffers of every set-up ring, so that a benchmark can tell frames that show them from
// copies.
VZ_EXPORT std::vector<const void*> RingBuffers();

} // namespace bitflow::sim
