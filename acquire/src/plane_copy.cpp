// Compact copies of a plane. A transposed view reads every sample from another memory row, so a
// plain row-by-row walk misses the cache on every sample; the copies below work in tiles that
// keep both the rows read and the rows written in the cache.
#include "plane_copy.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv3d::core {

namespace {

// Edge of the square tiles, in samples: 64 x 64 samples of up to 8 bytes read from 64 memory
// rows and written to 64 rows stay well inside the first-level cache.
constexpr int kTile = 64;

bool ColumnsBackToBack(const FramePlane& plane, int width, int64_t bytes) {
    for (int x = 0; x < width; ++x)
        if (plane.vpa[x].column != x * bytes)
            return false;
    return true;
}

template <int B>
void CopySample(char* d, const char* s) {
    std::memcpy(d, s, B);
}

// Any layout: every sample through both tables, tile by tile.
template <int B>
void CopyTilesThroughTables(const FramePlane& from, int width, int height, char* to,
                            int64_t pitch) {
    for (int ty = 0; ty < height; ty += kTile) {
        const int y_end = std::min(height, ty + kTile);
        for (int tx = 0; tx < width; tx += kTile) {
            const int x_end = std::min(width, tx + kTile);
            for (int y = ty; y < y_end; ++y) {
                const char* s = from.base + from.vpa[y].row;
                char* d = to + y * pitch;
                for (int x = tx; x < x_end; ++x)
                    CopySample<B>(d + int64_t{x} * B, s + from.vpa[x].column);
            }
        }
    }
}

#if defined(__SSE2__)
// Block transposition: `lines[k]` holds samples y0 .. y0 + n - 1 of view column x0 + k; the block
// is written as n view rows of n samples.
template <int B>
struct Block;

template <>
struct Block<1> {
    static constexpr int n = 8;
    static void transpose(const char* const lines[8], char* const rows[8]) {
        __m128i a[8];
        for (int k = 0; k < 8; ++k)
            a[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lines[k]));
        const __m128i t0 = _mm_unpacklo_epi8(a[0], a[1]), t1 = _mm_unpacklo_epi8(a[2], a[3]);
        const __m128i t2 = _mm_unpacklo_epi8(a[4], a[5]), t3 = _mm_unpacklo_epi8(a[6], a[7]);
        const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
        const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
        const __m128i v[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2),
                              _mm_unpacklo_epi32(u1, u3), _mm_unpackhi_epi32(u1, u3)};
        for (int k = 0; k < 4; ++k) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[2 * k]), v[k]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[2 * k + 1]),
                             _mm_unpackhi_epi64(v[k], v[k]));
        }
    }
};

template <>
struct Block<2> {
    static constexpr int n = 8;
    static void transpose(const char* const lines[8], char* const rows[8]) {
        __m128i a[8];
        for (int k = 0; k < 8; ++k)
            a[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[k]));
        __m128i t[8], u[8];
        for (int k = 0; k < 4; ++k) {
            t[2 * k] = _mm_unpacklo_epi16(a[2 * k], a[2 * k + 1]);
            t[2 * k + 1] = _mm_unpackhi_epi16(a[2 * k], a[2 * k + 1]);
        }
        for (int k = 0; k < 2; ++k) {
            // t[4k .. 4k+3]: lines 4k .. 4k+3, samples 0-3 (even) and 4-7 (odd).
            u[4 * k] = _mm_unpacklo_epi32(t[4 * k], t[4 * k + 2]);
            u[4 * k + 1] = _mm_unpackhi_epi32(t[4 * k], t[4 * k + 2]);
            u[4 * k + 2] = _mm_unpacklo_epi32(t[4 * k + 1], t[4 * k + 3]);
            u[4 * k + 3] = _mm_unpackhi_epi32(t[4 * k + 1], t[4 * k + 3]);
        }
        for (int k = 0; k < 4; ++k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[2 * k]),
                             _mm_unpacklo_epi64(u[k], u[k + 4]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[2 * k + 1]),
                             _mm_unpackhi_epi64(u[k], u[k + 4]));
        }
    }
};

template <>
struct Block<4> {
    static constexpr int n = 4;
    static void transpose(const char* const lines[4], char* const rows[4]) {
        __m128i a[4];
        for (int k = 0; k < 4; ++k)
            a[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[k]));
        const __m128i t0 = _mm_unpacklo_epi32(a[0], a[1]), t1 = _mm_unpackhi_epi32(a[0], a[1]);
        const __m128i t2 = _mm_unpacklo_epi32(a[2], a[3]), t3 = _mm_unpackhi_epi32(a[2], a[3]);
        const __m128i r[4] = {_mm_unpacklo_epi64(t0, t2), _mm_unpackhi_epi64(t0, t2),
                              _mm_unpacklo_epi64(t1, t3), _mm_unpackhi_epi64(t1, t3)};
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[k]), r[k]);
    }
};

template <>
struct Block<8> {
    static constexpr int n = 2;
    static void transpose(const char* const lines[2], char* const rows[2]) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[0]));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[0]), _mm_unpacklo_epi64(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[1]), _mm_unpackhi_epi64(a, b));
    }
};

// A regular plane whose view rows are back to back in memory: sample (x, y) at
// origin + x * column_step + y * B. Whole blocks by vector transposition, the ragged right and
// bottom edges sample by sample.
template <int B>
void CopyTransposedBlocks(const FramePlane& from, int width, int height, char* to, int64_t pitch) {
    constexpr int n = Block<B>::n;
    const char* origin = from.base + from.steps.column_origin + from.steps.row_origin;
    const int64_t step = from.steps.column_step;
    const int whole_w = width / n * n, whole_h = height / n * n;
    for (int ty = 0; ty < whole_h; ty += kTile) {
        const int y_end = std::min(whole_h, ty + kTile);
        for (int tx = 0; tx < whole_w; tx += kTile) {
            const int x_end = std::min(whole_w, tx + kTile);
            for (int x0 = tx; x0 < x_end; x0 += n) {
                const char* lines[n];
                for (int k = 0; k < n; ++k)
                    lines[k] = origin + (x0 + k) * step + int64_t{ty} * B;
                for (int y0 = ty; y0 < y_end; y0 += n) {
                    char* rows[n];
                    for (int k = 0; k < n; ++k)
                        rows[k] = to + (y0 + k) * pitch + int64_t{x0} * B;
                    Block<B>::transpose(lines, rows);
                    for (auto& line : lines)
                        line += n * B;
                }
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        const int x_start = y < whole_h ? whole_w : 0;
        for (int x = x_start; x < width; ++x)
            CopySample<B>(to + y * pitch + int64_t{x} * B, origin + x * step + int64_t{y} * B);
    }
}
#endif

template <int B>
void CopyPlane(const FramePlane& from, int width, int height, char* to, int64_t pitch) {
#if defined(__SSE2__)
    if (from.regular && from.steps.row_step == B && width >= Block<B>::n && height >= Block<B>::n) {
        CopyTransposedBlocks<B>(from, width, height, to, pitch);
        return;
    }
#endif
    CopyTilesThroughTables<B>(from, width, height, to, pitch);
}

} // namespace

void CopyPlaneCompact(const FramePlane& from, int width, int height, int64_t bytes, char* to,
                      int64_t pitch) {
    if (ColumnsBackToBack(from, width, bytes)) {
        for (int y = 0; y < height; ++y)
            std::memcpy(to + y * pitch, from.base + from.vpa[y].row,
                        static_cast<size_t>(bytes * width));
        return;
    }
    switch (bytes) {
    case 1:
        return CopyPlane<1>(from, width, height, to, pitch);
    case 2:
        return CopyPlane<2>(from, width, height, to, pitch);
    case 4:
        return CopyPlane<4>(from, width, height, to, pitch);
    case 8:
        return CopyPlane<8>(from, width, height, to, pitch);
    default:
        // 3, 5, 6 and 7 byte samples: rare; the plain walk.
        return CopyPlaneCompactReference(from, width, height, bytes, to, pitch);
    }
}

void CopyPlaneCompactReference(const FramePlane& from, int width, int height, int64_t bytes,
                               char* to, int64_t pitch) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(to + y * pitch + x * bytes, from.sample(x, y), static_cast<size_t>(bytes));
}

} // namespace orv3d::core
