#pragma once
// The Kroval line format shared by the decoder library, the encoder and the evaluation tool:
// the step tables, the line decoders and the band-wise image decoder. Linked statically, so each
// user carries its own copy.

#include <cstddef>
#include <cstdint>

namespace kroval {

// Four tables of 16 steps; entry 8 + k is the negative of entry k. Only the low 16 bits of an
// entry take part in the arithmetic.
struct KrovalStepTable {
    int32_t entry[4][16];
};
static_assert(sizeof(KrovalStepTable) == 256);

inline constexpr KrovalStepTable kStepTable = {{
    {0, 2, 4, 7, 10, 14, 20, 30, 0, -2, -4, -7, -10, -14, -20, -30},
    {1, 4, 8, 13, 19, 28, 40, 60, -1, -4, -8, -13, -19, -28, -40, -60},
    {1, 7, 14, 23, 34, 49, 70, 106, -1, -7, -14, -23, -34, -49, -70, -106},
    {2, 10, 20, 32, 49, 70, 100, 152, -2, -10, -20, -32, -49, -70, -100, -152},
}};

// Largest neighbour difference that still selects table 0, 1 and 2 (entry 6 of each).
inline constexpr int kTableThreshold[3] = {20, 40, 70};

// First four bytes of a raw trailer line, read little-endian.
inline constexpr uint32_t kTrailerMark = 0x55AA00FFu;

// Two-channel lines code even and odd pixels as separate channels.
enum class LineKind { Mono, Color };

// Decodes one coded line into width pixels; -1 (nothing written) when width is not 32 times the
// line's block count.
int32_t DeModulateLine(uint8_t* dst, const uint8_t* line, int32_t width);
int32_t DeModulateLineColor(uint8_t* dst, const uint8_t* line, int32_t width);

// Implementations of the line decoders. All give the same bytes; DeModulateLine and its Color
// twin use the one that runs fastest on the processor, chosen once per process.
enum class DecoderPath { Scalar, Sse2, Ssse3, Avx2 };

bool DecoderPathSupported(DecoderPath path);
DecoderPath ActiveDecoderPath();

// Decodes one line with the given implementation; -1 when the width does not match the line or
// the processor lacks the implementation.
int32_t DeModulateLineOn(DecoderPath path, LineKind kind, uint8_t* dst, const uint8_t* line,
                         int32_t width);

// Bytes of a coded line of the given width, as the caller allocates them.
int32_t ModulatedLineBytes(int32_t width, LineKind kind);

// True when the line starts with the trailer mark; reads four bytes.
bool IsTrailerLine(const uint8_t* line);

// Zeroes the destination row over its stride and copies the raw line's first trailerCopyBytes
// bytes (never more than dstStride, nothing when negative) to its start.
void CopyTrailerLine(uint8_t* dstRow, const uint8_t* line, int32_t trailerCopyBytes,
                     int32_t dstStride);

// Work of one worker thread: one contiguous band of rows of the image.
struct BandJob {
    uint8_t* dst;
    const uint8_t* src;
    int32_t width;  // pixels per output row
    int32_t height; // rows of the whole image, trailer line included
    int32_t trailerCopyBytes;
    int32_t dstStride; // bytes between destination rows
    int32_t srcStride; // bytes between input lines
    uint8_t band;      // 0-based band index
    uint8_t bandCount; // bands of this decode call, 1..4
};

// Decode one band; 0, or -1 at the band's first failing row (the rest of the band untouched).
int32_t DeModulateBand(const BandJob& job);
int32_t DeModulateBandColor(const BandJob& job);

// Decodes a whole image: workers 0 on the calling thread, 1..4 in as many bands. The bands run
// on the calling thread and on a process-wide set of worker threads started on first use; the
// calling thread takes every band no worker has taken, so a decode completes even when no
// worker thread could be started or all of them serve other calls.
int32_t DeModulateImageBands(LineKind kind, uint8_t* dst, const uint8_t* src, int32_t width,
                             int32_t height, int32_t trailerCopyBytes, int32_t dstStride,
                             int32_t srcStride, int32_t workers);

} // namespace kroval
