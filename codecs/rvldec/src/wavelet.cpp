#include "wavelet.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rvl_error.h"
#include "worker_pool.h"

namespace Velzora::RVL {

void inverseHaarLattice(std::int16_t* p, long stride, int n, int start, int s) {
    for (int i = start; i + s < n; i += 2 * s) {
        std::int16_t& lo = p[i * stride];
        std::int16_t& hi = p[(i + s) * stride];
        lo = static_cast<std::int16_t>(lo - ((hi + 1) >> 1));
        hi = static_cast<std::int16_t>(hi + lo);
    }
}

void inverse53Lattice(std::int16_t* p, long stride, int n, int start, int s) {
    // Neighbours outside the line mirror to the sample on the other side.
    auto at = [&](int i, int mirror) -> int {
        return (i < 0 || i >= n) ? p[mirror * stride] : p[i * stride];
    };
    auto update = [&](int i, int left, int right) {
        p[i * stride] = static_cast<std::int16_t>(p[i * stride] - ((left + right + 2) >> 2));
    };
    auto predictHigh = [&](int j, int left, int right) {
        p[j * stride] = static_cast<std::int16_t>(p[j * stride] + ((left + right + 1) >> 1));
    };
    const int step = 2 * s;
    int i = start;
    for (; i < n && (i - s < 0 || i + s >= n); i += step) {
        update(i, at(i - s, i + s), at(i + s, i - s));
    }
    for (; i + s < n; i += step) { // inner lows: both neighbours inside
        update(i, p[(i - s) * stride], p[(i + s) * stride]);
    }
    for (; i < n; i += step) {
        update(i, at(i - s, i + s), at(i + s, i - s));
    }
    int j = start + s;
    for (; j + s < n; j += step) { // highs: the left neighbour is always inside
        predictHigh(j, p[(j - s) * stride], p[(j + s) * stride]);
    }
    for (; j < n; j += step) {
        predictHigh(j, at(j - s, j + s), at(j + s, j - s));
    }
}

namespace {

using LatticeFn = void (*)(std::int16_t*, long, int, int, int);

enum class Lines { All, Even };

// Vertical passes run row by row over all selected columns at once, which keeps the memory
// access sequential; every column gets exactly the steps of its own lattice.
// Columns x0 .. x1 - 1 only: columns do not meet in a vertical pass.
void verticalHaar(image_memory& planes, int c, int start, int s, int columnStep, int x0, int x1) {
    const int W = planes.width();
    const int H = planes.height();
    std::int16_t* base = planes.plane(c);
    for (int i = start; i + s < H; i += 2 * s) {
        std::int16_t* lo = base + static_cast<long>(i) * W;
        std::int16_t* hi = base + static_cast<long>(i + s) * W;
        for (int x = x0; x < x1; x += columnStep) {
            lo[x] = static_cast<std::int16_t>(lo[x] - ((hi[x] + 1) >> 1));
            hi[x] = static_cast<std::int16_t>(hi[x] + lo[x]);
        }
    }
}

void vertical53(image_memory& planes, int c, int start, int s, int columnStep, int x0, int x1) {
    const int W = planes.width();
    const int H = planes.height();
    std::int16_t* base = planes.plane(c);
    auto row = [&](int y) { return base + static_cast<long>(y) * W; };
    for (int i = start; i < H; i += 2 * s) {
        std::int16_t* p = row(i);
        const std::int16_t* left = row(i - s < 0 ? i + s : i - s);
        const std::int16_t* right = row(i + s >= H ? i - s : i + s);
        for (int x = x0; x < x1; x += columnStep) {
            p[x] = static_cast<std::int16_t>(p[x] - ((left[x] + right[x] + 2) >> 2));
        }
    }
    for (int j = start + s; j < H; j += 2 * s) {
        std::int16_t* p = row(j);
        const std::int16_t* left = row(j - s < 0 ? j + s : j - s);
        const std::int16_t* right = row(j + s >= H ? j - s : j + s);
        for (int x = x0; x < x1; x += columnStep) {
            p[x] = static_cast<std::int16_t>(p[x] + ((left[x] + right[x] + 1) >> 1));
        }
    }
}

// Lines y0 .. y1 - 1 of a horizontal pass (y0 on the line step).
void horizontalLines(image_memory& planes, int c, int level, bool bothLattices, int lineStep,
                     bool haar, int y0, int y1) {
    const int W = planes.width();
    const int s = level == 1 ? 1 : 2;
    const LatticeFn fn = haar ? inverseHaarLattice : inverse53Lattice;
    std::int16_t* base = planes.plane(c);
    for (int line = y0; line < y1; line += lineStep) {
        std::int16_t* p = base + static_cast<long>(line) * W;
        fn(p, 1, W, 0, s);
        if (level == 2 && bothLattices) {
            fn(p, 1, W, 1, s);
        }
    }
}

// A pass at level 1 or 2 on one or both lattices, in every line or in even lines only. Lines
// and columns do not meet inside a horizontal or a vertical pass, so the pass is split into
// bands of lines or of columns that run on the decoder's threads.
void pass(image_memory& planes, int c, bool horizontal, int level, bool bothLattices, Lines lines,
          bool haar, int threads) {
    const int W = planes.width();
    const int H = planes.height();
    const int lineStep = lines == Lines::Even ? 2 : 1;
    const int s = level == 1 ? 1 : 2;
    // Band edges on multiples of the line step, so that every band starts on a selected line.
    const int extent = horizontal ? H : W;
    const int units = (extent + lineStep - 1) / lineStep;
    const int bands = std::max(1, std::min(units / 64, 4 * threads));
    const auto edge = [&](int k) {
        return std::min(extent, static_cast<int>(static_cast<long>(units) * k / bands) * lineStep);
    };
    if (!horizontal) {
        auto fn = haar ? verticalHaar : vertical53;
        parallelFor(bands, threads, [&](int k) {
            fn(planes, c, 0, s, lineStep, edge(k), edge(k + 1));
            if (level == 2 && bothLattices) {
                fn(planes, c, 1, s, lineStep, edge(k), edge(k + 1));
            }
        });
        return;
    }
    parallelFor(bands, threads, [&](int k) {
        horizontalLines(planes, c, level, bothLattices, lineStep, haar, edge(k), edge(k + 1));
    });
}

} // namespace

void inverseWavelet(image_memory& planes, int kernel) {
    if (kernel < 0 || kernel > 6) {
        fail("internal error: default reached (w_kernel switch)");
    }
    if (kernel == 6) {
        return;
    }
    const bool haar = kernel <= 2;  // else 5/3
    const int variant = kernel % 3; // 0: full split, 1: dyadic, 2: level 2 on the low lattice
    // Several components go one per thread, each with its passes in turn; a single component
    // spreads every pass over the threads.
    const int threads = decodeThreads();
    const int components = planes.components();
    const int inner = components > 1 ? 1 : threads;
    parallelFor(components, components > 1 ? threads : 1, [&](int c) {
        if (kernel == 0) {
            pass(planes, c, true, 2, true, Lines::All, haar, inner);
            pass(planes, c, true, 1, false, Lines::All, haar, inner);
            pass(planes, c, false, 2, true, Lines::All, haar, inner);
            pass(planes, c, false, 1, false, Lines::All, haar, inner);
            return;
        }
        const bool both = variant == 0;
        const Lines lines = variant == 1 ? Lines::Even : Lines::All;
        pass(planes, c, true, 2, both, lines, haar, inner);
        pass(planes, c, false, 2, both, lines, haar, inner);
        pass(planes, c, true, 1, false, Lines::All, haar, inner);
        pass(planes, c, false, 1, false, Lines::All, haar, inner);
    });
}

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
        const std::int16_t M =
            static_cast<std::int16_t>(maximumSample(c, bitDepth, colourMode, kernel));
        std::int16_t* p = planes.plane(c);
        parallelFor(parts, threads, [&](int k) {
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
            for (; i < end; ++i) {
                p[i] = p[i] < 0 ? 0 : (p[i] > M ? M : p[i]);
            }
        });
    }
}

} // namespace Velzora::RVL
