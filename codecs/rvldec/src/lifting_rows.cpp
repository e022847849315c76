// Row lifting steps and sample output in one, eight or sixteen lanes, chosen once per process.
#include "lifting_rows.h"

#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
// Undoes lifting steps on rows of 16-bit values and writes the rows out as limited samples in
// either byte order. A row holds its values plus 32768 from the load step until output, which lets
// unsigned averages do the signed rounding. The same six operations exist for one, eight and
// sixteen lanes, gathered in RowOps tables, and rowOps picks the widest table the processor can
// run. The vector forms work on whole vectors, so rows need slack behind their n values.
#define VZ_RVL_AVX2 1
#endif

namespace Velzora::RVL {
namespace {

// The cast keeps the value as long as lo and hi themselves fit 16 bits.
std::int16_t limited(int v, int lo, int hi) {
    return static_cast<std::int16_t>(v < lo ? lo : (v > hi ? hi : v));
}

// Index i counts samples, hence the byte offset 2 * i. Big-endian output is written byte by byte,
// so -2 (0xFFFE) leaves as FF FE; otherwise the sample is stored in the host's own order.
void put(void* out, int i, std::int16_t v, bool bigEndian) {
    if (bigEndian) {
        auto* bytes = static_cast<std::uint8_t*>(out) + 2 * i;
        bytes[0] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
        bytes[1] = static_cast<std::uint8_t>(v & 0xFF);
    } else {
        static_cast<std::int16_t*>(out)[i] = v;
    }
}

void loadScalar(std::int16_t* row, const std::int16_t* values, int n) {
    for (int k = 0; k < n; ++k) {
        row[k] = rowStored(values[k]);
    }
}
// Takes the rounded quarter sum of the two neighbour rows away from x. The shift rounds down for
// negative sums too: 3 and 4 give (3 + 4 + 2) >> 2 = 2, while -3 and -4 give -5 >> 2 = -2.
void updateLowsScalar(std::int16_t* x, const std::int16_t* a, const std::int16_t* b, int n) {
    for (int k = 0; k < n; ++k) {
        x[k] = rowStored(rowValue(x[k]) - ((rowValue(a[k]) + rowValue(b[k]) + 2) >> 2));
    }
}
// Adds the neighbours' average, rounded up at a half: 3 and 4 give (3 + 4 + 1) >> 1 = 4.
void predictHighsScalar(std::int16_t* x, const std::int16_t* a, const std::int16_t* b, int n) {
    for (int k = 0; k < n; ++k) {
        x[k] = rowStored(rowValue(x[k]) + ((rowValue(a[k]) + rowValue(b[k]) + 1) >> 1));
    }
}
// Turns a rounded mean and a difference back into two values. The low one must come first, because
// the high one is built from it: lo = 5 and hi = 3 give l = 5 - 2 = 3, then 3 + 3 = 6.
void haarScalar(std::int16_t* lo, std::int16_t* hi, int n) {
    for (int k = 0; k < n; ++k) {
        const int l = rowValue(lo[k]) - ((rowValue(hi[k]) + 1) >> 1);
        lo[k] = rowStored(l);
        hi[k] = rowStored(rowValue(hi[k]) + l);
    }
}
// Output position 4 * k + j takes value k of row s[j], so the four rows become neighbouring
// columns.
void interleave4Scalar(const std::int16_t* const s[4], int n, int lo, int hi, void* out,
                       bool bigEndian) {
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < 4; ++j) {
            put(out, 4 * k + j, limited(rowValue(s[j][k]), lo, hi), bigEndian);
        }
    }
}
void limitScalar(const std::int16_t* s, int n, int lo, int hi, void* out, bool bigEndian) {
    for (int k = 0; k < n; ++k) {
        put(out, k, limited(rowValue(s[k]), lo, hi), bigEndian);
    }
}

#if defined(__SSE2__)
// The lifting terms from lanes holding v + 32768, as such: the unsigned average rounding up,
// avg(a, b) = (a + b + 1) >> 1, is floor((va + vb + 1) / 2) + 32768; rounding down it is
// (a & b) + ((a ^ b) >> 1), and the average of that and 32768 is floor((floor((va + vb) / 2) + 1)
// / 2) + 32768, the update term (va + vb + 2) >> 2 plus 32768.
inline __m128i offsetBit() {
    // 32768 does not fit a signed 16-bit lane, but -32768 has the same bits, 0x8000. XOR with it
    // flips the top bit, which adds or removes the offset without a carry.
    return _mm_set1_epi16(static_cast<std::int16_t>(-32768));
}
// The rounded-down average is built from AND and XOR because a + b could need 17 bits. For 3 and
// 4, down is 32771, its average with 32768 is 32770, and the XOR leaves 2, as in the scalar step.
inline __m128i updateTerms(__m128i a, __m128i b) {
    const __m128i down = _mm_add_epi16(_mm_and_si128(a, b), _mm_srli_epi16(_mm_xor_si128(a, b), 1));
    return _mm_xor_si128(_mm_avg_epu16(down, offsetBit()), offsetBit());
}
// The result is the plain signed term without the offset, so adding it to a stored row keeps that
// row's offset intact. For 3 and 4 the average of 32771 and 32772 is 32772, which leaves 4.
inline __m128i predictTerms(__m128i a, __m128i b) {
    return _mm_xor_si128(_mm_avg_epu16(a, b), offsetBit());
}
inline __m128i load(const std::int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
// SSE2 has no byte shuffle, so two shifts swap each lane: 0x1234 becomes 0x3412. The right shift
// has to be the logical one, or sign bits would spill into the upper byte.
inline __m128i swapBytes(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// The last round runs past n when n is not a multiple of 8: n = 10 reads and writes 16 values. All
// three rows need that slack, and what ends up in it has no meaning.
void updateLowsSse2(std::int16_t* x, const std::int16_t* a, const std::int16_t* b, int n) {
    for (int k = 0; k < n; k += 8) {
        store(x + k, _mm_sub_epi16(load(x + k), updateTerms(load(a + k), load(b + k))));
    }
}
void predictHighsSse2(std::int16_t* x, const std::int16_t* a, const std::int16_t* b, int n) {
    for (int k = 0; k < n; k += 8) {
        store(x + k, _mm_add_epi16(load(x + k), predictTerms(load(a + k), load(b + k))));
    }
}
void haarSse2(std::int16_t* lo, std::int16_t* hi, int n) {
    for (int k = 0; k < n; k += 8) {
        const __m128i h = load(hi + k);
        // avg(h, 32768) holds (vh + 1) >> 1.
        const __m128i l =
            _mm_sub_epi16(load(lo + k), _mm_xor_si128(_mm_avg_epu16(h, offsetBit()), offsetBit()));
        store(lo + k, l);
        // Only one operand may carry the offset. Two would add up to 65536, which vanishes in 16
        // bits and would leave the row without its offset.
        store(hi + k, _mm_add_epi16(h, _mm_xor_si128(l, offsetBit())));
    }
}
// Needs no slack in either array, unlike the lifting steps. With n = 20 the vectors start at 0, 8
// and 12. The two arrays must not be the same memory, since the overlapped values would then have
// their offset flipped twice.
void loadSse2(std::int16_t* row, const std::int16_t* values, int n) {
    // Below 8 values n - 8 would be negative and the load would start before the array.
    if (n < 8) {
        loadScalar(row, values, n);
        return;
    }
    // The last vector overlaps the one before; both store the same there.
    for (int k = 0;; k += 8) {
        const int at = k + 8 <= n ? k : n - 8;
        store(row + at, _mm_xor_si128(load(values + at), offsetBit()));
        if (at != k || k + 8 == n) {
            break;
        }
    }
}
// Eight samples of each row from k on, interleaved and limited, to `o` (32 samples).
inline void interleave4Block(const std::int16_t* const s[4], int k, __m128i bottom, __m128i top,
                             std::uint8_t* o, bool bigEndian) {
    // The offset has to go before the limits are applied, because these minimum and maximum
    // instructions compare signed lanes.
    auto get = [&](int j) {
        const __m128i v = _mm_xor_si128(load(s[j] + k), offsetBit());
        return _mm_min_epi16(_mm_max_epi16(v, bottom), top);
    };
    const __m128i a = get(0), b = get(1), c = get(2), d = get(3);
    // Pairs first, then pairs of pairs: ab0 starts a0 b0 a1 b1 and cd0 starts c0 d0 c1 d1, so
    // joining their 32-bit units gives a0 b0 c0 d0 a1 b1 c1 d1.
    const __m128i ab0 = _mm_unpacklo_epi16(a, b), ab1 = _mm_unpackhi_epi16(a, b);
    const __m128i cd0 = _mm_unpacklo_epi16(c, d), cd1 = _mm_unpackhi_epi16(c, d);
    const __m128i v[4] = {_mm_unpacklo_epi32(ab0, cd0), _mm_unpackhi_epi32(ab0, cd0),
                          _mm_unpacklo_epi32(ab1, cd1), _mm_unpackhi_epi32(ab1, cd1)};
    for (int j = 0; j < 4; ++j) {
        store(o + 16 * j, bigEndian ? swapBytes(v[j]) : v[j]);
    }
}
void interleave4Sse2(const std::int16_t* const s[4], int n, int lo, int hi, void* out,
                     bool bigEndian) {
    const __m128i bottom = _mm_set1_epi16(static_cast<std::int16_t>(lo));
    const __m128i top = _mm_set1_epi16(static_cast<std::int16_t>(hi));
    auto* o = static_cast<std::uint8_t*>(out);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        // Each k yields four samples of two bytes, hence 8 * k bytes into the output.
        interleave4Block(s, k, bottom, top, o + 8 * k, bigEndian);
    }
    if (k < n) {
        // The last vector from the rows' slack, of which only the rows' samples leave.
        alignas(16) std::uint8_t last[64];
        interleave4Block(s, k, bottom, top, last, bigEndian);
        // With n = 10, two positions remain and 16 of the 64 bytes are copied, so the output needs
        // no slack although the rows do.
        std::memcpy(o + 8 * k, last, 8 * static_cast<std::size_t>(n - k));
    }
}
void limitSse2(const std::int16_t* s, int n, int lo, int hi, void* out, bool bigEndian) {
    const __m128i bottom = _mm_set1_epi16(static_cast<std::int16_t>(lo));
    const __m128i top = _mm_set1_epi16(static_cast<std::int16_t>(hi));
    auto* o = static_cast<std::uint8_t*>(out);
    for (int k = 0; k < n; k += 8) {
        const __m128i v =
            _mm_min_epi16(_mm_max_epi16(_mm_xor_si128(load(s + k), offsetBit()), bottom), top);
        const __m128i w = bigEndian ? swapBytes(v) : v;
        // Whole vectors go straight to the output. A shorter rest passes through a buffer, so that
        // nothing behind the nth sample is overwritten: n = 10 copies 4 bytes in the second round.
        if (k + 8 <= n) {
            store(o + 2 * k, w);
        } else {
            alignas(16) std::uint8_t last[16];
            store(last, w);
            std::memcpy(o + 2 * k, last, 2 * static_cast<std::size_t>(n - k));
        }
    }
}
#endif

#if defined(VZ_RVL_AVX2)
// Allows AVX2 instructions in the marked functions alone, so the rest of the file still runs on
// processors without them. A marked function may only be reached after the processor check in
// rowOpsOfLanes.
#define VZ_AVX2 __attribute__((target("avx2")))

VZ_AVX2 inline __m256i offsetBit256() {
    return _mm256_set1_epi16(static_cast<std::int16_t>(-32768));
}
// Same arithmetic as updateTerms, on sixteen lanes.
VZ_AVX2 inline __m256i updateTerms256(__m256i a, __m256i b) {
    const __m256i down =
        _mm256_add_epi16(_mm256_and_si256(a, b), _mm256_srli_epi16(_mm256_xor_si256(a, b), 1));
    return _mm256_xor_si256(_mm256_avg_epu16(down, offsetBit256()), offsetBit256());
}
VZ_AVX2 inline __m256i predictTerms256(__m256i a, __m256i b) {
    return _mm256_xor_si256(_mm256_avg_epu16(a, b), offsetBit256());
}
VZ_AVX2 inline __m256i load256(const std::int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
VZ_AVX2 inline void store256(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
VZ_AVX2 inline __m256i swapBytes256(__m256i v) {
    // The byte shuffle works within each 128-bit half, so the same order is given twice.
    const __m256i order = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1,
                                           0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    return _mm256_shuffle_epi8(v, order);
}

// Needs more slack than the eight-lane form, up to 15 values: n = 20 touches 32 in each row.
VZ_AVX2 void updateLowsAvx2(std::int16_t* x, const std::int16_t* a, const std::int16_t* b, int n) {
    for (int k = 0; k < n; k += 16) {
        store256(x + k,
                 _mm256_sub_epi16(load256(x + k), updateTerms256(load256(a + k), load256(b + k))));
    }
}
VZ_AVX2 void predictHighsAvx2(std::int16_t* x, const std::int16_t* a, const std::int16_t* b,
                              int n) {
    for (int k = 0; k < n; k += 16) {
        store256(x + k,
                 _mm256_add_epi16(load256(x + k), predictTerms256(load256(a + k), load256(b + k))));
    }
}
// As in haarSse2, l keeps its offset for storing and loses it only as a term for the high row.
VZ_AVX2 void haarAvx2(std::int16_t* lo, std::int16_t* hi, int n) {
    for (int k = 0; k < n; k += 16) {
        const __m256i h = load256(hi + k);
        const __m256i l = _mm256_sub_epi16(
            load256(lo + k), _mm256_xor_si256(_mm256_avg_epu16(h, offsetBit256()), offsetBit256()));
        store256(lo + k, l);
        store256(hi + k, _mm256_add_epi16(h, _mm256_xor_si256(l, offsetBit256())));
    }
}
VZ_AVX2 void loadAvx2(std::int16_t* row, const std::int16_t* values, int n) {
    // Rows under 16 values go to the eight-lane form, which in turn hands those under 8 to the
    // scalar one.
    if (n < 16) {
        loadSse2(row, values, n);
        return;
    }
    for (int k = 0;; k += 16) {
        // The last vector is moved back to end exactly at n, so with n = 20 it starts at 4 and
        // rewrites values 4 to 15 unchanged.
        const int at = k + 16 <= n ? k : n - 16;
        store256(row + at, _mm256_xor_si256(load256(values + at), offsetBit256()));
        if (at != k || k + 16 == n) {
            break;
        }
    }
}
// Sixteen values of a row as samples, limited to [bottom, top].
VZ_AVX2 inline __m256i sample256(const std::int16_t* row, __m256i bottom, __m256i top) {
    const __m256i v = _mm256_xor_si256(load256(row), offsetBit256());
    return _mm256_min_epi16(_mm256_max_epi16(v, bottom), top);
}

// Sixteen samples of each row from k on, interleaved and limited, to `o` (64 samples).
VZ_AVX2 inline void interleave4Block256(const std::int16_t* const s[4], int k, __m256i bottom,
                                        __m256i top, std::uint8_t* o, bool bigEndian) {
    const __m256i a = sample256(s[0] + k, bottom, top);
    const __m256i b = sample256(s[1] + k, bottom, top);
    const __m256i c = sample256(s[2] + k, bottom, top);
    const __m256i d = sample256(s[3] + k, bottom, top);
    // Within each 128-bit half first, then the halves put in order.
    const __m256i ab0 = _mm256_unpacklo_epi16(a, b), ab1 = _mm256_unpackhi_epi16(a, b);
    const __m256i cd0 = _mm256_unpacklo_epi16(c, d), cd1 = _mm256_unpackhi_epi16(c, d);
    const __m256i q0 = _mm256_unpacklo_epi32(ab0, cd0), q1 = _mm256_unpackhi_epi32(ab0, cd0);
    const __m256i q2 = _mm256_unpacklo_epi32(ab1, cd1), q3 = _mm256_unpackhi_epi32(ab1, cd1);
    // The unpacks leave positions 0, 1 and 8, 9 in q0, and 2, 3 and 10, 11 in q1. Selector 0x20
    // joins the low halves into positions 0 to 3, and 0x31 the high halves into 8 to 11; q2 and q3
    // supply 4 to 7 and 12 to 15.
    const __m256i v[4] = {
        _mm256_permute2x128_si256(q0, q1, 0x20), _mm256_permute2x128_si256(q2, q3, 0x20),
        _mm256_permute2x128_si256(q0, q1, 0x31), _mm256_permute2x128_si256(q2, q3, 0x31)};
    for (int j = 0; j < 4; ++j) {
        store256(o + 32 * j, bigEndian ? swapBytes256(v[j]) : v[j]);
    }
}
VZ_AVX2 void interleave4Avx2(const std::int16_t* const s[4], int n, int lo, int hi, void* out,
                             bool bigEndian) {
    const __m256i bottom = _mm256_set1_epi16(static_cast<std::int16_t>(lo));
    const __m256i top = _mm256_set1_epi16(static_cast<std::int16_t>(hi));
    auto* o = static_cast<std::uint8_t*>(out);
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        interleave4Block256(s, k, bottom, top, o + 8 * k, bigEndian);
    }
    if (k < n) {
        // The last vector from the rows' slack, of which only the rows' samples leave.
        alignas(32) std::uint8_t last[128];
        interleave4Block256(s, k, bottom, top, last, bigEndian);
        // For n = 20 the rest is 4 positions, so 32 of the 128 bytes are copied.
        std::memcpy(o + 8 * k, last, 8 * static_cast<std::size_t>(n - k));
    }
}
VZ_AVX2 void limitAvx2(const std::int16_t* s, int n, int lo, int hi, void* out, bool bigEndian) {
    const __m256i bottom = _mm256_set1_epi16(static_cast<std::int16_t>(lo));
    const __m256i top = _mm256_set1_epi16(static_cast<std::int16_t>(hi));
    auto* o = static_cast<std::uint8_t*>(out);
    for (int k = 0; k < n; k += 16) {
        const __m256i v = _mm256_min_epi16(
            _mm256_max_epi16(_mm256_xor_si256(load256(s + k), offsetBit256()), bottom), top);
        const __m256i w = bigEndian ? swapBytes256(v) : v;
        // Same split as in limitSse2: for n = 20 the second round copies only 8 bytes.
        if (k + 16 <= n) {
            store256(o + 2 * k, w);
        } else {
            alignas(32) std::uint8_t last[32];
            store256(last, w);
            std::memcpy(o + 2 * k, last, 2 * static_cast<std::size_t>(n - k));
        }
    }
}
#undef VZ_AVX2
#endif

} // namespace

// Gives the table for exactly this lane count, or null when the build or the processor lacks it,
// so callers must test the result. The tables are static, and the pointers stay valid while the
// process runs.
const RowOps* rowOpsOfLanes(int lanes) {
    static const RowOps scalar{loadScalar, updateLowsScalar,  predictHighsScalar,
                               haarScalar, interleave4Scalar, limitScalar};
    if (lanes == 1) {
        return &scalar;
    }
#if defined(__SSE2__)
    static const RowOps sse2{loadSse2, updateLowsSse2,  predictHighsSse2,
                             haarSse2, interleave4Sse2, limitSse2};
    if (lanes == 8) {
        return &sse2;
    }
#endif
#if defined(VZ_RVL_AVX2)
    static const RowOps avx2{loadAvx2, updateLowsAvx2,  predictHighsAvx2,
                             haarAvx2, interleave4Avx2, limitAvx2};
    // The processor is asked once, on the first call that gets this far, and the answer is kept.
    static const bool hasAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    // Without the processor check the first AVX2 instruction would stop the program on an older
    // machine.
    if (lanes == 16 && hasAvx2) {
        return &avx2;
    }
#endif
    return nullptr;
}

// Tries 16 lanes, then 8, and falls back to the scalar table, which exists in every build, so the
// last dereference cannot meet null. The choice is made on the first call and reused afterwards.
const RowOps& rowOps() {
    static const RowOps& widest = []() -> const RowOps& {
        for (const int lanes : {16, 8}) {
            if (const RowOps* ops = rowOpsOfLanes(lanes)) {
                return *ops;
            }
        }
        return *rowOpsOfLanes(1);
    }();
    return widest;
}

} // namespace Velzora::RVL
