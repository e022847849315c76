#pragma once
// The pixel kernels of the GigE Vision stack: unpacking and packing of the packed mono layouts,
// bit-depth shifts, colour to grey and debayering, on image buffers that need no camera. The
// camera library exports them under its own names, and the vAZI display converts with them.
//
// Results are the camera library's codes: 0, or wrong_parameters for a null buffer or a Bayer or
// output type the function does not take. The caller owns and sizes every buffer; no length is
// checked. Counts are pixels for the unpackers, packers and shifts, and samples (three a pixel)
// for colour to grey; every function works in whole groups of its layout.
//
// Threads and ownership: each call works on the caller's buffers alone (debayering copies the
// source for the call when the output overlaps it), so any number may run at once.
#include <cstdint>

namespace platform::gige::pixels {

inline constexpr uint32_t wrong_parameters = 0x803B0000u;

// ((pixelType >> 16) & 0xFF) / 8: the code's bits-per-pixel field in bytes.
float pixel_size_bytes(uint32_t pixelType);

// `count` pixels from their packed groups (Mono10Packed and Mono12Packed: 2 pixels in 3 bytes;
// Mono10p: 4 in 5; Mono12p: 2 in 3); `dst` takes count rounded up to whole groups.
uint32_t unpack_mono10_packed(const uint8_t* src, uint16_t* dst, uint32_t count);
uint32_t unpack_mono10p(const uint8_t* src, uint16_t* dst, uint32_t count);
uint32_t unpack_mono12_packed(const uint8_t* src, uint16_t* dst, uint32_t count);
uint32_t unpack_mono12p(const uint8_t* src, uint16_t* dst, uint32_t count);

// Samples two at a time into Mono10Packed or Mono12Packed groups of three bytes; an odd count
// packs its last sample with a zero partner. pack_mono10_bytes takes one byte per sample.
uint32_t pack_mono10(const uint16_t* src, uint8_t* dst, uint32_t count);
uint32_t pack_mono10_bytes(const uint8_t* src, uint8_t* dst, uint32_t count);
uint32_t pack_mono12(const uint16_t* src, uint8_t* dst, uint32_t count);

// Bit-depth reductions: each sample shifted right, to 8 bits kept to its low byte.
uint32_t mono10_to_mono8(const uint16_t* src, uint8_t* dst, uint32_t count);
uint32_t mono12_to_mono8(const uint16_t* src, uint8_t* dst, uint32_t count);
uint32_t mono16_to_mono8(const uint16_t* src, uint8_t* dst, uint32_t count);
uint32_t mono12_to_mono10(const uint16_t* src, uint16_t* dst, uint32_t count);
uint32_t mono16_to_mono10(const uint16_t* src, uint16_t* dst, uint32_t count);
uint32_t mono16_to_mono12(const uint16_t* src, uint16_t* dst, uint32_t count);

// Grey of R, G, B triples (G·0.587 + R·0.299 + B·0.114 in double, truncated); a last, partial
// triple counts its missing samples as 0.
uint32_t rgb8_to_mono8(const uint8_t* src, uint8_t* dst, uint32_t count);
uint32_t rgb16_to_mono16(const uint16_t* src, uint16_t* dst, uint32_t count);

// BayerRG8 or BayerGB8 (bayerType 0x01080009, 0x0108000A) to RGB8; BayerRG10 or BayerGB10
// (0x0110000D, 0x0110000E, a uint16 per sample) to RGB8 (0x02180014) or RGB10 (0x02300018).
uint32_t debayer_bilinear8(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                           uint32_t bayerType);
uint32_t debayer_nearest8(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                          uint32_t bayerType);
// Another outType writes nothing: the bilinear function then returns 0, the nearest-neighbour
// one wrong_parameters.
uint32_t debayer_bilinear10(const uint16_t* src, void* dst, uint32_t width, uint32_t height,
                            uint32_t bayerType, uint32_t outType);
uint32_t debayer_nearest10(const uint16_t* src, void* dst, uint32_t width, uint32_t height,
                           uint32_t bayerType, uint32_t outType);

// One Mono10Packed pixel read at index y·width + x of `size` bytes, and one pair of pixels
// written as a group at byte 3·(y·width + x).
uint32_t get_pixel_unpack_mono10(const uint8_t* data, uint32_t y, uint32_t size, uint32_t x,
                                 uint32_t width, uint16_t* out);
uint32_t set_pixel_pack_mono10(uint8_t* data, uint32_t y, uint32_t size, uint32_t x, uint32_t width,
                               uint16_t a, uint16_t b);

} // namespace platform::gige::pixels
