#pragma once
// Decoder of Kroval-coded 8-bit images: every image line is one coded line (block count, start
// value, then per 64 pixels a selector byte and 4-bit step codes). All functions return 0 for
// success; the decoders return -1 when a coded line does not match the width. Pointers, strides
// and buffer sizes are the caller's contract: the destination holds height rows of dstStride
// bytes (dstStride >= width), the source height lines of srcStride bytes, and trailerCopyBytes is
// at most srcStride.
//
// Threads: every call may run on several threads at once; vzKroval_SetNrOfThreads changes the
// process-wide worker count, which each decode reads once at its start. The workers finish
// within the decode call. The caller owns every buffer; nothing is kept after a call returns.

#include "platform/export.h"
#include "platform/symbol_version.h"

#include <stdint.h>

// 250, that is version 2.50.
VZ_C_API int32_t vzKroval_GetVersion(void);

// Worker threads of the image decoders, clamped to 0..4; 0 decodes on the calling thread. The
// count is process-wide and read once at the start of each decode call. Initial value 4.
VZ_C_API int32_t vzKroval_SetNrOfThreads(int32_t n);

// Pixels per row of a coded image: 32 times the block count of its first line.
VZ_C_API int32_t vzKroval_GetDeModulatedWidth(const uint8_t* line, int32_t* width);
VZ_C_API int32_t vzKroval_GetDeModulatedWidthColor(const uint8_t* line, int32_t* width);

// Bytes of one coded line of the given width (always even, at least what a coded line uses).
VZ_C_API int32_t vzKroval_GetModulatedWidth(int32_t width, int32_t* bytes);
VZ_C_API int32_t vzKroval_GetModulatedWidthColor(int32_t width, int32_t* bytes);

// Decodes height lines modulatedLineBytes apart into rows of width bytes.
VZ_C_API int32_t vzKroval_DeModulateImage(uint8_t* dst, const uint8_t* src, int32_t width,
                                          int32_t height, int32_t modulatedLineBytes);
VZ_C_API int32_t vzKroval_DeModulateImageColor(uint8_t* dst, const uint8_t* src, int32_t width,
                                               int32_t height, int32_t modulatedLineBytes);

// Decodes height lines srcStride apart into rows dstStride apart. A last line that starts with
// FF 00 AA 55 (and is at least four bytes long) is a raw trailer: its row is zeroed and gets
// the line's first trailerCopyBytes bytes (at most dstStride).
VZ_C_API int32_t vzKroval_DeModulateImageUnmatchedBufferWidth(uint8_t* dst, const uint8_t* src,
                                                              int32_t width, int32_t height,
                                                              int32_t trailerCopyBytes,
                                                              int32_t dstStride, int32_t srcStride);
VZ_C_API int32_t vzKroval_DeModulateImageUnmatchedBufferWidthColor(uint8_t* dst, const uint8_t* src,
                                                                   int32_t width, int32_t height,
                                                                   int32_t trailerCopyBytes,
                                                                   int32_t dstStride,
                                                                   int32_t srcStride);

// Each call goes to this library's definition, whatever else the program links.
#if !defined(VZ_BUILDING_VZKROVAL)
VZ_SYMBOL_VERSION(vzKroval_DeModulateImage, VZKROVAL_1);
VZ_SYMBOL_VERSION(vzKroval_DeModulateImageColor, VZKROVAL_1);
VZ_SYMBOL_VERSION(vzKroval_DeModulateImageUnmatchedBufferWidth, VZKROVAL_1);
VZ_SYMBOL_VERSION(vzKroval_DeModulateImageUnmatchedBufferWidthColor, VZKROVAL_1);
VZ_SYMBOL_VERSION(vzKroval_GetDeModulatedWidth, VZKROVAL_1);
VZ_SYMBOL_VERSION(vzKroval_GetDeModulatedWidthColor, VZKROVAL_1);
VZ_SYMBOL_VERSION(vzKroval_GetModulatedWidth, VZKROVAL_1);
VZ_SYMBOL_VERSION(vzKroval_GetModulatedWidthColor, VZKROVAL_1);
VZ_SYMBOL_VERSION(vzKroval_GetVersion, VZKROVAL_1);
VZ_SYMBOL_VERSION(vzKroval_SetNrOfThreads, VZKROVAL_1);
#endif
