// The exported decoder functions: version, worker count (clamped to 0..4), the widths of coded
// and decoded lines, and the line and image decoders.
#include "vzKroval/vzKroval.h"

#include "vzKroval/kroval_lines.h"

#include <algorithm>
#include <atomic>

namespace {

// Worker threads of the image decoders. Relaxed atomic: no lock, each decode reads it once.
std::atomic<int32_t> g_worker_count{4};

// All four image exports end here, and the result of DeModulateImageBands goes back unchanged, so
// a failed line reaches the caller as its return code.
int32_t decode(kroval::LineKind kind, uint8_t* dst, const uint8_t* src, int32_t width,
               int32_t height, int32_t trailerCopyBytes, int32_t dstStride, int32_t srcStride) {
    // Relaxed order is enough because the count publishes no other data. A store made during a
    // decode only affects later decodes.
    const int32_t workers = g_worker_count.load(std::memory_order_relaxed);
    return kroval::DeModulateImageBands(kind, dst, src, width, height, trailerCopyBytes, dstStride,
                                        srcStride, workers);
}

} // namespace

int32_t vzKroval_GetVersion(void) {
    return 250;
}

int32_t vzKroval_SetNrOfThreads(int32_t n) {
    // Out-of-range requests are clamped without an error: 100 becomes 4, -3 becomes 0, and the
    // result is still 0.
    g_worker_count.store(std::clamp(n, 0, 4), std::memory_order_relaxed);
    return 0;
}

// Only byte 0 is read, so one readable byte is enough. The largest result is 255 * 32 = 8160.
int32_t vzKroval_GetDeModulatedWidth(const uint8_t* line, int32_t* width) {
    *width = static_cast<int32_t>(line[0]) * 32;
    return 0;
}

// Both line kinds keep the block count in byte 0, so the mono version serves here too.
int32_t vzKroval_GetDeModulatedWidthColor(const uint8_t* line, int32_t* width) {
    return vzKroval_GetDeModulatedWidth(line, width);
}

int32_t vzKroval_GetModulatedWidth(int32_t width, int32_t* bytes) {
    *bytes = kroval::ModulatedLineBytes(width, kroval::LineKind::Mono);
    return 0;
}

// A two-channel line carries one more start byte, so it can be longer: width 2048 needs 1060 bytes
// against 1058 for mono. At width 32 both need 20.
int32_t vzKroval_GetModulatedWidthColor(int32_t width, int32_t* bytes) {
    *bytes = kroval::ModulatedLineBytes(width, kroval::LineKind::Color);
    return 0;
}

int32_t vzKroval_DeModulateImage(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height,
                                 int32_t modulatedLineBytes) {
    // The line length is passed twice, as the trailer copy count and as the source stride, while
    // output rows are packed at the image width.
    return decode(kroval::LineKind::Mono, dst, src, width, height, modulatedLineBytes, width,
                  modulatedLineBytes);
}

int32_t vzKroval_DeModulateImageColor(uint8_t* dst, const uint8_t* src, int32_t width,
                                      int32_t height, int32_t modulatedLineBytes) {
    return decode(kroval::LineKind::Color, dst, src, width, height, modulatedLineBytes, width,
                  modulatedLineBytes);
}

int32_t vzKroval_DeModulateImageUnmatchedBufferWidth(uint8_t* dst, const uint8_t* src,
                                                     int32_t width, int32_t height,
                                                     int32_t trailerCopyBytes, int32_t dstStride,
                                                     int32_t srcStride) {
    // Here the copy count and both strides are independent, so rows may carry padding on either
    // side.
    return decode(kroval::LineKind::Mono, dst, src, width, height, trailerCopyBytes, dstStride,
                  srcStride);
}

int32_t vzKroval_DeModulateImageUnmatchedBufferWidthColor(uint8_t* dst, const uint8_t* src,
                                                          int32_t width, int32_t height,
                                                          int32_t trailerCopyBytes,
                                                          int32_t dstStride, int32_t srcStride) {
    return decode(kroval::LineKind::Color, dst, src, width, height, trailerCopyBytes, dstStride,
                  srcStride);
}
