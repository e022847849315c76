#pragma once
// vzTessoval: turns a camera buffer in Tessoval mode (an RVL codestream of three column thirds
// in width x height / 4 bytes) back into the 8-bit image of width x height bytes.
//
// Threads: every call may run on several threads at once (each decode has a decoder of its
// own). The caller owns both buffers; nothing is kept after a call returns.
#include <cstdint>

#include "platform/export.h"

// 250: version 2.50.
VZ_C_API std::int32_t vzTessoval_GetVersion();

// Same as vzTessoval_DecodeImageUnmatchedBufferWidth with width for both further arguments.
VZ_C_API std::int32_t vzTessoval_DecodeImage(std::uint8_t* dst, const std::uint8_t* src,
                                             std::int32_t width, std::int32_t height);

// 0 success; -1 the decode failed (the destination is untouched); -2 the decode gave no image.
// The last two arguments have no effect.
VZ_C_API std::int32_t vzTessoval_DecodeImageUnmatchedBufferWidth(std::uint8_t* dst,
                                                                 const std::uint8_t* src,
                                                                 std::int32_t width,
                                                                 std::int32_t height, std::int32_t,
                                                                 std::int32_t);
