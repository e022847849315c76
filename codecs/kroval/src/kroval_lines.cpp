// The line decoders and the band-wise image decoder: each band decoded on a worker, with the
// trailer line of the last band copied rather than decoded.
#include "vzKroval/kroval_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "codecs/workers.h"

namespace kroval {

namespace {

int32_t decode_line(LineKind kind, uint8_t* dst, const uint8_t* line, int32_t width) {
    return kind == LineKind::Mono ? DeModulateLine(dst, line, width)
                                  : DeModulateLineColor(dst, line, width);
}

int32_t decode_band(LineKind kind, const BandJob& job) {
    // A zero bandCount counts as one band, which avoids a division by zero below.
    const int32_t count = std::max<int32_t>(job.bandCount, 1);
    const int32_t per_band = job.height / count;
    const int32_t first = job.band * per_band;
    // The last band also takes the rows left by the division: 10 rows in 4 bands give 2, 2, 2 and
    // 4, and 3 rows give 0, 0, 0 and 3.
    int32_t end = job.band + 1 == count ? job.height : first + per_band;
    // Only a line of at least four bytes can carry the trailer mark.
    if (job.band + 1 == count && end > 0 && job.srcStride >= 4) {
        const uint8_t* last = job.src + static_cast<ptrdiff_t>(end - 1) * job.srcStride;
        if (IsTrailerLine(last)) {
            CopyTrailerLine(job.dst + static_cast<ptrdiff_t>(end - 1) * job.dstStride, last,
                            job.trailerCopyBytes, job.dstStride);
            // The copied row must leave the decode loop: its first byte, 0xFF, would read as 255
            // blocks, so the line would fail at any width but 8160 and overwrite the copy at that
            // one.
            --end;
        }
    }
    for (int32_t r = first; r < end; ++r) {
        if (decode_line(kind, job.dst + static_cast<ptrdiff_t>(r) * job.dstStride,
                        job.src + static_cast<ptrdiff_t>(r) * job.srcStride, job.width) != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

int32_t ModulatedLineBytes(int32_t width, LineKind kind) {
    // Each started group of 64 pixels has its own selector byte, so a final half group counts in
    // full: 8160 / 64 = 127.5 gives 128.
    const double groups = std::ceil(static_cast<float>(width) / 64.0f);
    const double header = kind == LineKind::Mono ? 2.0 : 3.0;
    // Two pixels share a code byte. For 8160 pixels, mono needs 128 + 2 + 4080 = 4210 bytes; color
    // needs 4211, which the step below makes 4212.
    auto bytes = static_cast<int32_t>(groups + header + static_cast<double>(width / 2));
    if (bytes % 2 != 0) {
        ++bytes;
    }
    return bytes;
}

bool IsTrailerLine(const uint8_t* line) {
    // Assembling the value from single bytes gives the same result on any byte order and needs no
    // alignment.
    const uint32_t mark = static_cast<uint32_t>(line[0]) | (static_cast<uint32_t>(line[1]) << 8) |
                          (static_cast<uint32_t>(line[2]) << 16) |
                          (static_cast<uint32_t>(line[3]) << 24);
    return mark == kTrailerMark;
}

void CopyTrailerLine(uint8_t* dstRow, const uint8_t* line, int32_t trailerCopyBytes,
                     int32_t dstStride) {
    // A negative stride would turn into a huge size_t in memset, and clamp needs an upper bound
    // not below zero.
    if (dstStride <= 0) {
        return;
    }
    std::memset(dstRow, 0, static_cast<size_t>(dstStride));
    const int32_t copy = std::clamp(trailerCopyBytes, 0, dstStride);
    std::memcpy(dstRow, line, static_cast<size_t>(copy));
}

int32_t DeModulateBand(const BandJob& job) {
    return decode_band(LineKind::Mono, job);
}

int32_t DeModulateBandColor(const BandJob& job) {
    return decode_band(LineKind::Color, job);
}

int32_t DeModulateImageBands(LineKind kind, uint8_t* dst, const uint8_t* src, int32_t width,
                             int32_t height, int32_t trailerCopyBytes, int32_t dstStride,
                             int32_t srcStride, int32_t workers) {
    if (height <= 0) {
        return 0;
    }
    workers = std::clamp(workers, 0, 4);
    if (workers <= 1) {
        // One band on the calling thread: the trailer row is written first, then the rows up to
        // the first failing one.
        const BandJob job{dst, src, width, height, trailerCopyBytes, dstStride, srcStride, 0, 1};
        return decode_band(kind, job);
    }
    std::array<BandJob, 4> jobs{};
    for (int32_t b = 0; b < workers; ++b) {
        jobs[static_cast<size_t>(b)] = BandJob{dst,
                                               src,
                                               width,
                                               height,
                                               trailerCopyBytes,
                                               dstStride,
                                               srcStride,
                                               static_cast<uint8_t>(b),
                                               static_cast<uint8_t>(workers)};
    }
    // Each band writes only its own slot, so the slots need no lock; they are read once
    // parallelFor has returned.
    std::array<int32_t, 4> results{};
    // The bands run on the calling thread and on the codecs' process-wide workers.
    codecs::parallelFor(workers, workers, [&](int b) {
        results[static_cast<size_t>(b)] = decode_band(kind, jobs[static_cast<size_t>(b)]);
    });
    for (int32_t b = 0; b < workers; ++b) {
        // One failed band fails the image, but the others still run to their own end, so on
        // failure the rows written can differ from those of a single-band decode.
        if (results[static_cast<size_t>(b)] != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace kroval
