#include "wavelet.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define VZ_RVL_AVX2 1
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

namespace {

// The two lifting terms of a 5/3 step, (a + b + 2) >> 2 for a low and (a + b + 1) >> 1 for a
// high, as the line's int arithmetic gives them.
inline int updateTerm(int a, int b) {
    return (a + b + 2) >> 2;
}
inline int predictTerm(int a, int b) {
    return (a + b + 1) >> 1;
}

#if defined(__SSE2__)
// The same terms in 16-bit lanes without leaving 16 bits: with a = 2p + x and b = 2q + y,
// floor((a + b) / 2) = p + q + (x & y) and floor((a + b + 1) / 2) = p + q + (x | y); the update
// term is floor((floor((a + b) / 2) + 1) / 2) = t / 2 + (t & 1) for that t.
inline __m128i updateTerms(__m128i a, __m128i b) {
    const __m128i one = _mm_set1_epi16(1);
    const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_srai_epi16(a, 1), _mm_srai_epi16(b, 1)),
                                    _mm_and_si128(_mm_and_si128(a, b), one));
    return _mm_add_epi16(_mm_srai_epi16(t, 1), _mm_and_si128(t, one));
}
inline __m128i predictTerms(__m128i a, __m128i b) {
    const __m128i one = _mm_set1_epi16(1);
    return _mm_add_epi16(_mm_add_epi16(_mm_srai_epi16(a, 1), _mm_srai_epi16(b, 1)),
                         _mm_and_si128(_mm_or_si128(a, b), one));
}
#endif

} // namespace

namespace {

#if defined(__SSE2__)
// The vector part of a phase of inverse53Line, positions [from, to) in steps of 8 (from a
// multiple of 8, at least 8, to + 8 <= n). Neighbours come from the vectors as they were
// loaded, before any store: a phase reads only positions it leaves alone, and a load that
// overlaps the store just made would wait for it.
template <int S>
int inverse53Vectors(std::int16_t* p, int from, int to, bool highs, __m128i mask) {
    auto load = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)); };
    __m128i previous = load(from - 8);
    __m128i here = load(from);
    int i = from;
    for (; i < to; i += 8) {
        const __m128i next = load(i + 8);
        const __m128i left =
            _mm_or_si128(_mm_slli_si128(here, 2 * S), _mm_srli_si128(previous, 16 - 2 * S));
        const __m128i right =
            _mm_or_si128(_mm_srli_si128(here, 2 * S), _mm_slli_si128(next, 16 - 2 * S));
        const __m128i lifted = highs ? _mm_add_epi16(here, predictTerms(left, right))
                                     : _mm_sub_epi16(here, updateTerms(left, right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i),
                         _mm_or_si128(_mm_and_si128(mask, lifted), _mm_andnot_si128(mask, here)));
        previous = here;
        here = next;
    }
    return i;
}
#endif

#if defined(VZ_RVL_AVX2)
#define VZ_AVX2 __attribute__((target("avx2")))

// updateTerms and predictTerms in sixteen lanes.
VZ_AVX2 inline __m256i updateTerms256(__m256i a, __m256i b) {
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i t =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_srai_epi16(a, 1), _mm256_srai_epi16(b, 1)),
                         _mm256_and_si256(_mm256_and_si256(a, b), one));
    return _mm256_add_epi16(_mm256_srai_epi16(t, 1), _mm256_and_si256(t, one));
}
VZ_AVX2 inline __m256i predictTerms256(__m256i a, __m256i b) {
    const __m256i one = _mm256_set1_epi16(1);
    return _mm256_add_epi16(_mm256_add_epi16(_mm256_srai_epi16(a, 1), _mm256_srai_epi16(b, 1)),
                            _mm256_and_si256(_mm256_or_si256(a, b), one));
}

// inverse53Vectors in steps of 16 (from a multiple of 16, at least 16, to + 16 <= n). The
// neighbours s away cross the vectors' 128-bit halves: each is the pair of halves that holds
// it, shifted by bytes.
template <int S>
VZ_AVX2 int inverse53Vectors256(std::int16_t* p, int from, int to, bool highs, __m256i mask) {
    __m256i previous = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from - 16));
    __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from));
    int i = from;
    for (; i < to; i += 16) {
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 16));
        const __m256i left =
            _mm256_alignr_epi8(here, _mm256_permute2x128_si256(previous, here, 0x21), 16 - 2 * S);
        const __m256i right =
            _mm256_alignr_epi8(_mm256_permute2x128_si256(here, next, 0x21), here, 2 * S);
        const __m256i lifted = highs ? _mm256_add_epi16(here, predictTerms256(left, right))
                                     : _mm256_sub_epi16(here, updateTerms256(left, right));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i),
                            _mm256_blendv_epi8(here, lifted, mask));
        previous = here;
        here = next;
    }
    return i;
}

// liftRow's vector part in sixteen lanes; returns the first column left.
VZ_AVX2 int liftRow256(std::int16_t* __restrict p, const std::int16_t* left,
                       const std::int16_t* right, int W, int columnStep, bool highs) {
    const __m256i mask = columnStep == 1 ? _mm256_set1_epi16(-1) : _mm256_set1_epi32(0xFFFF);
    int x = 0;
    for (; x + 16 <= W; x += 16) {
        auto* at = reinterpret_cast<__m256i*>(p + x);
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + x));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + x));
        const __m256i here = _mm256_loadu_si256(at);
        const __m256i lifted = highs ? _mm256_add_epi16(here, predictTerms256(l, r))
                                     : _mm256_sub_epi16(here, updateTerms256(l, r));
        _mm256_storeu_si256(at, _mm256_blendv_epi8(here, lifted, mask));
    }
    return x;
}
VZ_AVX2 int inverse53Vectors256Of(std::int16_t* p, int from, int to, int s, bool highs,
                                  const std::int16_t* select) {
    const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(select));
    return s == 1 ? inverse53Vectors256<1>(p, from, to, highs, mask)
                  : inverse53Vectors256<2>(p, from, to, highs, mask);
}
#undef VZ_AVX2

#define VZ_AVX512 __attribute__((target("avx512f,avx512bw")))

// liftRow's vector part in 32 lanes, for processors with AVX-512; returns the first column left.
VZ_AVX512 int liftRow512(std::int16_t* __restrict p, const std::int16_t* left,
                         const std::int16_t* right, int W, int columnStep, bool highs) {
    const __mmask32 lanes = columnStep == 1 ? 0xFFFFFFFFu : 0x55555555u;
    const __m512i one = _mm512_set1_epi16(1);
    int x = 0;
    for (; x + 32 <= W; x += 32) {
        const __m512i l = _mm512_loadu_si512(left + x);
        const __m512i r = _mm512_loadu_si512(right + x);
        const __m512i here = _mm512_loadu_si512(p + x);
        const __m512i half = _mm512_add_epi16(_mm512_srai_epi16(l, 1), _mm512_srai_epi16(r, 1));
        __m512i lifted;
        if (highs) {
            lifted = _mm512_add_epi16(
                here, _mm512_add_epi16(half, _mm512_and_si512(_mm512_or_si512(l, r), one)));
        } else {
            const __m512i t = _mm512_add_epi16(half, _mm512_and_si512(_mm512_and_si512(l, r), one));
            lifted = _mm512_sub_epi16(
                here, _mm512_add_epi16(_mm512_srai_epi16(t, 1), _mm512_and_si512(t, one)));
        }
        _mm512_storeu_si512(p + x, _mm512_mask_blend_epi16(lanes, here, lifted));
    }
    return x;
}
#undef VZ_AVX512

bool hasAvx512() {
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }();
    return avx512;
}

bool hasAvx2() {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}
#endif

} // namespace

void inverse53Line(std::int16_t* p, int n, int s, bool bothLattices) {
    const int period = 2 * s;
    auto step = [&](int i, bool highs) {
        const int left = p[i - s < 0 ? i + s : i - s];
        const int right = p[i + s >= n ? i - s : i + s];
        p[i] = static_cast<std::int16_t>(highs ? p[i] + predictTerm(left, right)
                                               : p[i] - updateTerm(left, right));
    };
    // The phase's positions in [from, to), one by one: the period's first position of the
    // phase and, for both lattices of level 2, the one after it.
    auto steps = [&](int from, int to, bool highs) {
        const int first = highs ? s : 0;
        const int count = bothLattices && s == 2 ? 2 : 1;
        for (int base = from - from % period; base < to; base += period) {
            for (int k = 0; k < count; ++k) {
                const int i = base + first + k;
                if (i >= from && i < to) {
                    step(i, highs);
                }
            }
        }
    };
    // The lanes of the phase, for each (s, both lattices, highs), made once.
    static const auto kSelect = [] {
        struct Masks {
            alignas(32) std::int16_t lanes[2][2][2][16];
        } m{};
        for (int level = 0; level < 2; ++level) {
            for (int both = 0; both < 2; ++both) {
                for (int high = 0; high < 2; ++high) {
                    const int step = level + 1;
                    for (int l = 0; l < 16; ++l) {
                        const int r = l % (2 * step) - (high ? step : 0);
                        const bool in = r == 0 || (both && step == 2 && r == 1);
                        m.lanes[level][both][high][l] = in ? -1 : 0;
                    }
                }
            }
        }
        return m;
    }();
    for (const bool highs : {false, true}) {
        int i = 0;
#if defined(__SSE2__)
        // Vectors start on multiples of their lanes, which keep the lanes' places in the
        // period; the first eight and the last positions mirror and go one by one. Sixteen-lane
        // vectors, where the processor has them, take the middle, eight-lane ones the ends.
        constexpr int kLanes = 8;
        i = std::min(kLanes, n);
        steps(0, i, highs);
        const std::int16_t* select = kSelect.lanes[s - 1][bothLattices][highs];
        const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(select));
        const auto eights = [&](int to) {
            if (i < to) {
                i = s == 1 ? inverse53Vectors<1>(p, i, to, highs, mask)
                           : inverse53Vectors<2>(p, i, to, highs, mask);
            }
        };
#if defined(VZ_RVL_AVX2)
        if (hasAvx2() && n >= 48) {
            eights(16);
            i = inverse53Vectors256Of(p, i, (n - 16) / 16 * 16, s, highs, select);
        }
#endif
        eights(n >= 2 * kLanes ? (n - kLanes) / kLanes * kLanes : 0);
#endif
        steps(i, n, highs);
    }
}

namespace {

enum class Lines { All, Even };

// The first row at or after y0 of the rows first, first + period, ...
int firstRowFrom(int y0, int first, int period) {
    return y0 <= first ? first : first + (y0 - first + period - 1) / period * period;
}

// Vertical passes run row by row over all selected columns at once, which keeps the memory
// access sequential; every column gets exactly the steps of its own lattice. They are split into
// bands of rows: threads then write memory of their own, and each sees its rows whole.

// The Haar pairs whose low row lies in [y0, y1): each pair only meets itself.
void verticalHaar(image_memory& planes, int c, int start, int s, int columnStep, int y0, int y1) {
    const int W = planes.width();
    const int H = planes.height();
    std::int16_t* base = planes.plane(c);
    for (int i = firstRowFrom(y0, start, 2 * s); i < y1 && i + s < H; i += 2 * s) {
        std::int16_t* lo = base + static_cast<long>(i) * W;
        std::int16_t* hi = base + static_cast<long>(i + s) * W;
        for (int x = 0; x < W; x += columnStep) {
            lo[x] = static_cast<std::int16_t>(lo[x] - ((hi[x] + 1) >> 1));
            hi[x] = static_cast<std::int16_t>(hi[x] + lo[x]);
        }
    }
}

// A 5/3 lifting step on one row: p[x] -= (left + right + 2) >> 2 for a low, p[x] += (left +
// right + 1) >> 1 for a high, at the selected columns.
void liftRow(std::int16_t* __restrict p, const std::int16_t* left, const std::int16_t* right, int W,
             int columnStep, bool highs) {
    int x = 0;
#if defined(VZ_RVL_AVX2)
    if (hasAvx512()) {
        x = liftRow512(p, left, right, W, columnStep, highs);
    } else if (hasAvx2()) {
        x = liftRow256(p, left, right, W, columnStep, highs);
    }
#endif
#if defined(__SSE2__)
    const __m128i mask = columnStep == 1 ? _mm_set1_epi16(-1) : _mm_set1_epi32(0xFFFF);
    for (; x + 8 <= W; x += 8) {
        auto* at = reinterpret_cast<__m128i*>(p + x);
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + x));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + x));
        const __m128i here = _mm_loadu_si128(at);
        const __m128i lifted = highs ? _mm_add_epi16(here, predictTerms(l, r))
                                     : _mm_sub_epi16(here, updateTerms(l, r));
        _mm_storeu_si128(at,
                         _mm_or_si128(_mm_and_si128(mask, lifted), _mm_andnot_si128(mask, here)));
    }
#endif
    for (x += (columnStep - x % columnStep) % columnStep; x < W; x += columnStep) {
        p[x] = static_cast<std::int16_t>(highs ? p[x] + predictTerm(left[x], right[x])
                                               : p[x] - updateTerm(left[x], right[x]));
    }
}

// The rows of a vertical 5/3 pass on one lattice (lows at start, start + 2s, ..., highs between
// them; neighbours outside the plane mirror). A band of rows [y0, y1) is swept once: each low,
// then the high just above it, whose lows are both done by then. That leaves the highs with a
// low outside the band; `edges` does those, once every band's lows are done. A low reads only
// highs of its own band, which the sweep has not reached yet, so bands run side by side.
void vertical53(image_memory& planes, int c, int start, int s, int columnStep, bool edges, int y0,
                int y1) {
    const int W = planes.width();
    const int H = planes.height();
    std::int16_t* base = planes.plane(c);
    auto row = [&](int y) { return base + static_cast<long>(y) * W; };
    auto inBand = [&](int y) { return y >= y0 && y < y1; };
    auto lift = [&](int y, bool highs) {
        liftRow(row(y), row(y - s < 0 ? y + s : y - s), row(y + s >= H ? y - s : y + s), W,
                columnStep, highs);
    };
    auto bandHigh = [&](int j) {
        return inBand(j - s < 0 ? j + s : j - s) && inBand(j + s >= H ? j - s : j + s);
    };
    const int end = std::min(y1, H);
    if (edges) {
        for (int j = firstRowFrom(y0, start + s, 2 * s); j < end; j += 2 * s) {
            if (!bandHigh(j)) {
                lift(j, true);
            }
        }
        return;
    }
    int i = firstRowFrom(y0, start, 2 * s);
    for (; i < end; i += 2 * s) {
        lift(i, false);
        if (i - s >= y0 && bandHigh(i - s)) {
            lift(i - s, true);
        }
    }
    // The high after the band's last low, when it mirrors onto that low.
    if (i - s < end && bandHigh(i - s)) {
        lift(i - s, true);
    }
}

// Lines y0 .. y1 - 1 of a horizontal pass (y0 on the line step).
void horizontalLines(image_memory& planes, int c, int level, bool bothLattices, int lineStep,
                     bool haar, int y0, int y1) {
    const int W = planes.width();
    const int s = level == 1 ? 1 : 2;
    std::int16_t* base = planes.plane(c);
    for (int line = y0; line < y1; line += lineStep) {
        std::int16_t* p = base + static_cast<long>(line) * W;
        if (!haar) {
            inverse53Line(p, W, s, level == 2 && bothLattices);
            continue;
        }
        inverseHaarLattice(p, 1, W, 0, s);
        if (level == 2 && bothLattices) {
            inverseHaarLattice(p, 1, W, 1, s);
        }
    }
}

// A pass at level 1 or 2 on one or both lattices, in every line or in even lines only. Lines do
// not meet inside a horizontal pass, and a vertical pass is swept in bands of rows, so either is
// split into bands that run on the decoder's threads.
void pass(image_memory& planes, int c, bool horizontal, int level, bool bothLattices, Lines lines,
          bool haar, int threads) {
    const int H = planes.height();
    const int lineStep = lines == Lines::Even ? 2 : 1;
    const int s = level == 1 ? 1 : 2;
    if (!horizontal) {
        // Columns of the pass: all, or every second one (even lines of the horizontal passes are
        // the even columns here); bands are of rows.
        const int columnStep = lineStep;
        const int rowBands = std::max(1, std::min(H / 16, 4 * threads));
        const auto rowEdge = [&](int k) {
            return static_cast<int>(static_cast<long>(H) * k / rowBands);
        };
        const int lattices = level == 2 && bothLattices ? 2 : 1;
        if (haar) {
            parallelFor(rowBands, threads, [&](int k) {
                for (int start = 0; start < lattices; ++start) {
                    verticalHaar(planes, c, start, s, columnStep, rowEdge(k), rowEdge(k + 1));
                }
            });
            return;
        }
        for (const bool edges : {false, true}) {
            parallelFor(rowBands, threads, [&](int k) {
                for (int start = 0; start < lattices; ++start) {
                    vertical53(planes, c, start, s, columnStep, edges, rowEdge(k), rowEdge(k + 1));
                }
            });
        }
        return;
    }
    // Band edges on multiples of the line step, so that every band starts on a selected line.
    const int units = (H + lineStep - 1) / lineStep;
    const int bands = std::max(1, std::min(units / 64, 4 * threads));
    const auto edge = [&](int k) {
        return std::min(H, static_cast<int>(static_cast<long>(units) * k / bands) * lineStep);
    };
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
