// The library's pixel, debayering and conversion exports: the GigE Vision stack's pixel kernels
// under the library's names.
#include "vzcCameraLib/vzcCameraLib.h"

#include "platform/gige/pixels.h"

namespace px = platform::gige::pixels;

// Exposes the GigE Vision stack's pixel kernels as library functions: unpacking, packing, depth
// reduction, grey conversion, debayering and single-pixel access. Each function forwards its named
// arguments unchanged to one kernel in px and returns that kernel's result as its own. Nothing is
// checked, converted or stored here, so argument checks and result codes are whatever the kernel
// makes of them, and a change of pixel behaviour belongs in the kernel.
float vzGetPixelSizeBytes(uint32_t pixelType) {
    return px::pixel_size_bytes(pixelType);
}
// The two unnamed arguments belong to the signature callers compile against but stop here: src,
// dst and count alone decide the result. The other unpack functions treat them the same way.
uint32_t vzUnpackMono10Packed(const uint8_t* src, uint16_t* dst, uint32_t, uint32_t,
                              uint32_t count) {
    return px::unpack_mono10_packed(src, dst, count);
}
uint32_t vzUnpackMono10p(const uint8_t* src, uint16_t* dst, uint32_t, uint32_t, uint32_t count) {
    return px::unpack_mono10p(src, dst, count);
}
uint32_t vzUnpackMono12Packed(const uint8_t* src, uint16_t* dst, uint32_t, uint32_t,
                              uint32_t count) {
    return px::unpack_mono12_packed(src, dst, count);
}
uint32_t vzUnpackMono12p(const uint8_t* src, uint16_t* dst, uint32_t, uint32_t, uint32_t count) {
    return px::unpack_mono12p(src, dst, count);
}
uint32_t vzPackMono10Unpacked(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return px::pack_mono10(src, dst, count);
}
// Takes bytes where vzPackMono10Unpacked takes 16-bit samples, so it needs a kernel of its own;
// the two cannot share one through a pointer cast.
uint32_t vzPackMono10Unpacked2(const uint8_t* src, uint8_t* dst, uint32_t count) {
    return px::pack_mono10_bytes(src, dst, count);
}
uint32_t vzPackMono12Unpacked(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return px::pack_mono12(src, dst, count);
}
uint32_t vzMono10ToMono8(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return px::mono10_to_mono8(src, dst, count);
}
uint32_t vzMono12ToMono8(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return px::mono12_to_mono8(src, dst, count);
}
uint32_t vzMono16ToMono8(const uint16_t* src, uint8_t* dst, uint32_t count) {
    return px::mono16_to_mono8(src, dst, count);
}
uint32_t vzMono12ToMono10(const uint16_t* src, uint16_t* dst, uint32_t count) {
    return px::mono12_to_mono10(src, dst, count);
}
uint32_t vzMono16ToMono10(const uint16_t* src, uint16_t* dst, uint32_t count) {
    return px::mono16_to_mono10(src, dst, count);
}
uint32_t vzMono16ToMono12(const uint16_t* src, uint16_t* dst, uint32_t count) {
    return px::mono16_to_mono12(src, dst, count);
}
// count goes through as given, with no conversion between pixels and colour samples on the way.
uint32_t vzRGB8ToMono8(const uint8_t* src, uint8_t* dst, uint32_t count) {
    return px::rgb8_to_mono8(src, dst, count);
}
uint32_t vzRGB16ToMono16(const uint16_t* src, uint16_t* dst, uint32_t count) {
    return px::rgb16_to_mono16(src, dst, count);
}
uint32_t vzDebayerBilinear8(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                            uint32_t bayerType) {
    return px::debayer_bilinear8(src, dst, width, height, bayerType);
}
uint32_t vzDebayerNearestNeighbor8(const uint8_t* src, uint8_t* dst, uint32_t width,
                                   uint32_t height, uint32_t bayerType) {
    return px::debayer_nearest8(src, dst, width, height, bayerType);
}
// dst is untyped because outType travels beside it as a separate value; the compiler therefore
// cannot catch a buffer whose element type does not fit outType.
uint32_t vzDebayerBilinear10(const uint16_t* src, void* dst, uint32_t width, uint32_t height,
                             uint32_t bayerType, uint32_t outType) {
    return px::debayer_bilinear10(src, dst, width, height, bayerType, outType);
}
uint32_t vzDebayerNearestNeighbor10(const uint16_t* src, void* dst, uint32_t width, uint32_t height,
                                    uint32_t bayerType, uint32_t outType) {
    return px::debayer_nearest10(src, dst, width, height, bayerType, outType);
}
// The unnamed third argument is dropped, so from size onwards each argument sits one place earlier
// in the kernel call than in this signature.
uint32_t vzGetPixelUnpackMono10(const uint8_t* data, uint32_t y, uint32_t, uint32_t size,
                                uint32_t x, uint32_t width, uint16_t* out) {
    return px::get_pixel_unpack_mono10(data, y, size, x, width, out);
}
// Drops the unnamed argument as the getter does; a and b are passed by value.
uint32_t vzSetPixelPackMono10(uint8_t* data, uint32_t y, uint32_t, uint32_t size, uint32_t x,
                              uint32_t width, uint16_t a, uint16_t b) {
    return px::set_pixel_pack_mono10(data, y, size, x, width, a, b);
}
