// The inverse wavelet transforms of the seven kernels on a plane set, the lifting steps of one
// line, and the clamp.
#include "wavelet.h"

#include <algorithm>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cell_wavelet.h"
#include "rvl_error.h"
#include "worker_pool.h"

namespace Velzora::RVL {

// The low is restored first because the high is rebuilt from the restored low: lo 10 and hi 3 give
// lo 10 - 2 = 8, then hi 3 + 8 = 11. A low whose high would lie past the end stays as it is.
void inverseHaarLattice(std::int16_t* p, long stride, int n, int start, int s) {
    for (int i = start; i + s < n; i += 2 * s) {
        std::int16_t& lo = p[i * stride];
        std::int16_t& hi = p[(i + s) * stride];
        lo = static_cast<std::int16_t>(lo - ((hi + 1) >> 1));
        hi = static_cast<std::int16_t>(hi + lo);
    }
}

void inverse53Line(std::int16_t* p, int n, int s, bool bothLattices) {
    const int lattices = bothLattices && s == 2 ? 2 : 1;
    // The highs read the updated lows, so the pass over the lows must end before the highs begin.
    for (const bool highs : {false, true}) {
        for (int start = 0; start < lattices; ++start) {
            for (int i = start + (highs ? s : 0); i < n; i += 2 * s) {
                // At either end the one inner neighbour stands in for both. This needs n above s,
                // or above s + 1 with both lattices, or the mirrored index leaves the line.
                const int left = p[i - s < 0 ? i + s : i - s];
                const int right = p[i + s >= n ? i - s : i + s];
                p[i] = static_cast<std::int16_t>(highs ? p[i] + ((left + right + 1) >> 1)
                                                       : p[i] - ((left + right + 2) >> 2));
            }
        }
    }
}

void inverseWavelet(image_memory& planes, int kernel) {
    if (kernel < 0 || kernel > 6) {
        fail("internal error: default reached (w_kernel switch)");
    }
    // Kernel 6 leaves the samples untouched, so it takes planes of any size.
    if (kernel == 6) {
        return;
    }
    const int W = planes.width();
    const int H = planes.height();
    if (W % 4 != 0 || H % 4 != 0) {
        fail("Error: the inverse wavelet needs sizes that are multiples of 4");
    }
    const int n = W / 4;
    // Each component's cell rows are taken apart into their subbands and go through the cell
    // row transform, which writes the rows back once it is done with them: in place, and
    // unlimited.
    parallelFor(planes.components(), decodeThreads(), [&](int c) {
        // Transform and buffer belong to one component, so parallel calls write to different
        // planes only.
        std::int16_t* plane = planes.plane(c);
        CellWavelet wavelet(kernel, n, H / 4, std::numeric_limits<std::int16_t>::min(),
                            std::numeric_limits<std::int16_t>::max(),
                            SampleRows{plane, nullptr, W});
        std::vector<std::int16_t> cells(static_cast<std::size_t>(16) * n);
        const std::int16_t* rows[16];
        for (int b = 0; b < 16; ++b) {
            rows[b] = cells.data() + static_cast<std::size_t>(b) * n;
        }
        for (int r = 0; r < H / 4; ++r) {
            for (int b = 0; b < 16; ++b) {
                // With W = 8, row offset 2 and column offset 1, cell row 1 starts at 6 * 8 + 1 =
                // 49 and gives samples 49 and 53.
                const std::int16_t* from = plane +
                                           static_cast<std::size_t>(4 * r + cellRowOffset(b)) * W +
                                           cellColumnOffset(b);
                std::int16_t* to = cells.data() + static_cast<std::size_t>(b) * n;
                for (int k = 0; k < n; ++k) {
                    to[k] = from[4 * k];
                }
            }
            wavelet.push(rows);
        }
        wavelet.finish();
    });
}

// Colour mode 3 ignores the bit depth. In modes 4 and 10 the later components get twice the limit,
// 510 instead of 255 at 8 bits.
int maximumSample(int c, int bitDepth, int colourMode, int kernel) {
    int M = (1 << bitDepth) - 1;
    if (colourMode == 3) {
        M = kernel <= 2 ? 4095 : 1023;
    }
    if (c > 0 && (colourMode == 4 || colourMode == 10)) {
        M *= 2;
    }
    return M;
}

void clampPlanes(image_memory& planes, int bitDepth, int colourMode, int kernel) {
    const std::size_t n = static_cast<std::size_t>(planes.width()) * planes.height();
    const int threads = decodeThreads();
    const int parts = 4 * threads;
    for (int c = 0; c < planes.components(); ++c) {
        // At bit depth 14 a doubled limit is 32766, which still fits int16.
        const std::int16_t M =
            static_cast<std::int16_t>(maximumSample(c, bitDepth, colourMode, kernel));
        std::int16_t* p = planes.plane(c);
        parallelFor(parts, threads, [&](int k) {
            // Neighbouring parts share a bound, so they neither overlap nor leave gaps: 10 samples
            // in 4 parts split at 2, 5 and 7.
            const std::size_t end = n * static_cast<std::size_t>(k + 1) / parts;
            std::size_t i = n * static_cast<std::size_t>(k) / parts;
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            const __m128i top = _mm_set1_epi16(M);
            for (; i + 8 <= end; i += 8) {
                auto* at = reinterpret_cast<__m128i*>(p + i);
                _mm_storeu_si128(at, _mm_min_epi16(_mm_max_epi16(_mm_loadu_si128(at), zero), top));
            }
#endif
            // Takes the up to seven samples left by the vector loop, or the whole part without
            // SSE2.
            for (; i < end; ++i) {
                p[i] = p[i] < 0 ? 0 : (p[i] > M ? M : p[i]);
            }
        });
    }
}

} // namespace Velzora::RVL
