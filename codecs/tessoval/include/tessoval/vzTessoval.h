#pragma once
// vzTessoval: turns a camera buffer in Tessoval mode (an RVL codestream of three column thirds
// in width x height / 4 bytes) back into the 8-bit image of width x height bytes.
//
// Threads: every call may run on several threads at once (each decode has a decoder of its
// own). The caller owns both buffers; nothing is kept after a call returns.
#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#endif

#include "platform/export.h"
#include "platform/symbol_version.h"

// 250: version 2.50.
VZ_C_API int32_t vzTessoval_GetVersion(void);

// Same as vzTessoval_DecodeImageUnmatchedBufferWidth with width for both further arguments.
VZ_C_API int32_t vzTessoval_DecodeImage(uint8_t* dst, const uint8_t* src, int32_t width,
                                        int32_t height);

// 0 success; -1 the decode failed (the destination is untouched); -2 the decode gave no image.
// The last two arguments have no effect.
VZ_C_API int32_t vzTessoval_DecodeImageUnmatchedBufferWidth(uint8_t* dst, const uint8_t* src,
                                                            int32_t width, int32_t height, int32_t,
                                                            int32_t);

// Each call goes to this library's definition, whatever else the program links.
#if !defined(VZ_BUILDING_VZTESSOVAL)
VZ_SYMBOL_VERSION(vzTessoval_DecodeImage, VZTESSOVAL_1);
VZ_SYMBOL_VERSION(vzTessoval_DecodeImageUnmatchedBufferWidth, VZTESSOVAL_1);
VZ_SYMBOL_VERSION(vzTessoval_GetVersion, VZTESSOVAL_1);
#endif
