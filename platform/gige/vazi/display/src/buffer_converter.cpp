// The conversions into BGRa8, row by row with SSE2 where it helps: grey of every depth, the Bayer
// interpolations, RGB with the filter's gains and offsets, and the white balance.
#include "vazi/buffer_converter.h"

#include "platform/gige/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

// ---- RGB filter ---------------------------------------------------------------------------------

PvBufferConverterRGBFilter::PvBufferConverterRGBFilter(const PvBufferConverterRGBFilter& other) {
    *this = other;
}

PvBufferConverterRGBFilter&
PvBufferConverterRGBFilter::operator=(const PvBufferConverterRGBFilter& other) {
    // Returning first matters: for self-assignment the lock below would name the same mutex twice.
    if (this == &other)
        return *this;
    // Takes both locks as one step that avoids deadlock, so a = b on one thread and b = a on
    // another cannot block each other. The gains and offsets copied are therefore from one moment.
    std::scoped_lock lock(mutex_, other.mutex_);
    std::copy(other.gain_, other.gain_ + 3, gain_);
    std::copy(other.offset_, other.offset_ + 3, offset_);
    return *this;
}

// Each accessor takes the lock for a single value, so reading several while another thread edits
// can mix old and new values; copy the filter to get a consistent set. A gain that is NaN or
// infinite is stored as 1, and a negative one as 0.
#define VZ_RGB_ACCESSORS(Colour, index)                                                            \
    double PvBufferConverterRGBFilter::GetGain##Colour() const {                                   \
        std::lock_guard lock(mutex_);                                                              \
        return gain_[index];                                                                       \
    }                                                                                              \
    std::int32_t PvBufferConverterRGBFilter::GetOffset##Colour() const {                           \
        std::lock_guard lock(mutex_);                                                              \
        return offset_[index];                                                                     \
    }                                                                                              \
    void PvBufferConverterRGBFilter::SetGain##Colour(double gain) {                                \
        std::lock_guard lock(mutex_);                                                              \
        gain_[index] = std::isfinite(gain) ? std::max(gain, 0.0) : 1.0;                            \
    }                                                                                              \
    void PvBufferConverterRGBFilter::SetOffset##Colour(std::int32_t offset) {                      \
        std::lock_guard lock(mutex_);                                                              \
        offset_[index] = offset;                                                                   \
    }
VZ_RGB_ACCESSORS(R, 0)
VZ_RGB_ACCESSORS(G, 1)
VZ_RGB_ACCESSORS(B, 2)
#undef VZ_RGB_ACCESSORS

void PvBufferConverterRGBFilter::Reset() {
    std::lock_guard lock(mutex_);
    std::fill(gain_, gain_ + 3, 1.0);
    std::fill(offset_, offset_ + 3, 0);
}

// Sums each colour and sets its gain to the green sum divided by its own. Means of R 50, G 100, B
// 200 give gains 2, 1 and 0.5. The gains replace the previous ones and do not multiply them, so
// the image should be one converted without the filter. The pixels are read before the lock is
// taken, so other threads are not held up by the summing.
PvResult PvBufferConverterRGBFilter::WhiteBalance(const PvBuffer* bgra) {
    if (bgra == nullptr || bgra->GetImage()->GetPixelType() != PvPixelBGRa8)
        return {PvResult::Code::INVALID_PARAMETER, "white balance needs a BGRa8 image"};
    const PvImage* img = bgra->GetImage();
    const std::uint64_t pixels = std::uint64_t{img->GetWidth()} * img->GetHeight();
    if (pixels == 0 || bgra->GetSize() < img->GetImageSize())
        return {PvResult::Code::INVALID_DATA, "an empty image"};
    double sum[3] = {0, 0, 0}; // R, G, B
    const std::uint8_t* row = img->GetDataPointer();
    for (std::uint32_t y = 0; y < img->GetHeight(); ++y, row += img->GetLineSize())
        for (std::uint32_t x = 0; x < img->GetWidth(); ++x) {
            // BGRa8 holds blue first in memory while the sums and gains are ordered R, G, B, hence
            // the reversed indices.
            sum[2] += row[4 * x];
            sum[1] += row[4 * x + 1];
            sum[0] += row[4 * x + 2];
        }
    std::lock_guard lock(mutex_);
    for (int c = 0; c < 3; ++c)
        if (sum[c] > 0 && sum[1] > 0)
            gain_[c] = sum[1] / sum[c];
    // Offsets are cleared even when an absent green has left every gain as it was.
    std::fill(offset_, offset_ + 3, 0);
    return {};
}

// ---- converter ----------------------------------------------------------------------------------

struct PvBufferConverter::Scratch {
    // Both vectors keep their capacity between conversions, so a stream of equal images allocates
    // once. They are also a reason why one converter cannot serve two threads at once. This one
    // holds RGB triplets of Bayer images.
    std::vector<std::uint8_t> bytes;
    // Unpacked samples of the packed grey formats, one per word.
    std::vector<std::uint16_t> words;
};

// The tables start as zeros, which would turn every colour black; the reset fills them with the
// identity.
PvBufferConverter::PvBufferConverter(std::uint32_t) : scratch_(std::make_unique<Scratch>()) {
    ResetRGBFilter();
}

// Defined here, where Scratch is complete, because the unique_ptr has to delete it.
PvBufferConverter::~PvBufferConverter() = default;

namespace {

// The groups of source types that share one conversion path; none marks a type that cannot be
// converted.
enum class Source { mono8, mono16, packed, bayer, rgb, none };

// Both IsConversionSupported and Convert decide by this function, so a type added here also needs
// its branch in Convert, and its depth in sample_bits if it is wider than 8 bits.
Source kind_of(PvPixelType t) {
    switch (t) {
    case PvPixelMono8:
        return Source::mono8;
    case PvPixelMono10:
    case PvPixelMono12:
    case PvPixelMono14:
    case PvPixelMono16:
        return Source::mono16;
    case PvPixelMono10Packed:
    case PvPixelMono12Packed:
    case PvPixelMono10p:
    case PvPixelMono12p:
        return Source::packed;
    case PvPixelBayerGR8:
    case PvPixelBayerRG8:
    case PvPixelBayerGB8:
    case PvPixelBayerBG8:
        return Source::bayer;
    case PvPixelRGB8:
    case PvPixelBGR8:
    case PvPixelRGBa8:
    case PvPixelBGRa8:
        return Source::rgb;
    default:
        return Source::none;
    }
}

// Significant bits of a 16-bit container or packed sample.
unsigned sample_bits(PvPixelType t) {
    switch (t) {
    case PvPixelMono10:
    case PvPixelMono10Packed:
    case PvPixelMono10p:
        return 10;
    case PvPixelMono12:
    case PvPixelMono12Packed:
    case PvPixelMono12p:
        return 12;
    case PvPixelMono14:
        return 14;
    default:
        return 16;
    }
}

// Cell positions (x, y within a 2x2 cell) of red and blue for each mosaic.
struct Mosaic {
    int rx, ry, bx, by;
};
// Red and blue lie diagonally opposite in each mosaic, so the two remaining positions are green.
// For BayerGB8 red is at x 0, y 1 and blue at x 1, y 0.
Mosaic mosaic_of(PvPixelType t) {
    switch (t) {
    case PvPixelBayerRG8:
        return {0, 0, 1, 1};
    case PvPixelBayerGB8:
        return {0, 1, 1, 0};
    case PvPixelBayerGR8:
        return {1, 0, 0, 1};
    default:
        return {1, 1, 0, 0}; // BayerBG8
    }
}

// Every pixel takes its colours from its own 2x2 cell (the last cell of an odd size repeats),
// written straight as BGRa through the filter's tables; one cell gives four pixels. A cell's
// colour is one 32-bit word (B G R A in memory on little-endian machines) stored twice on its
// first line, which the second line then copies whole.
#ifdef __SSE2__
// Sixteen cells at a time straight from the two lines: the even and odd bytes of each line
// apart, green as the truncated mean, every cell's word stored twice. Returns the first x left.
std::uint32_t bayer_2x2_sse2(const std::uint8_t* red_row, const std::uint8_t* other_row, int rx,
                             std::uint32_t full, std::uint8_t* out) {
    // Keeps the low byte of each 16-bit lane, which is the sample at even x. After the mask or the
    // shift no lane exceeds 255, so the saturating packs below change no value.
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i one = _mm_set1_epi8(1);
    auto split = [&](const std::uint8_t* p, __m128i& even, __m128i& odd) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        even = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
        odd = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    };
    std::uint32_t x = 0;
    // A step reads 32 bytes of each line and writes 32 pixels, 128 bytes. The bound keeps both
    // within the whole cells; the caller's scalar loop does the rest.
    for (; x + 32 <= full; x += 32) {
        __m128i re, ro, oe, oo;
        split(red_row + x, re, ro);
        split(other_row + x, oe, oo);
        // With red in column 0 its line reads R G and the other line G B; with red in column 1
        // they read G R and B G. Swapping even and odd bytes covers both.
        const __m128i r = rx == 0 ? re : ro, g0 = rx == 0 ? ro : re;
        const __m128i g1 = rx == 0 ? oe : oo, b = rx == 0 ? oo : oe;
        // (g0 + g1) >> 1: the rounded-up mean less the carry of odd sums.
        const __m128i g =
            _mm_sub_epi8(_mm_avg_epu8(g0, g1), _mm_and_si128(_mm_xor_si128(g0, g1), one));
        const __m128i bg[2] = {_mm_unpacklo_epi8(b, g), _mm_unpackhi_epi8(b, g)};
        const __m128i ra[2] = {_mm_unpacklo_epi8(r, alpha), _mm_unpackhi_epi8(r, alpha)};
        auto* o = reinterpret_cast<__m128i*>(out + std::size_t{x} * 4);
        for (int h = 0; h < 2; ++h) {
            // Interleaving B G pairs with R A pairs gives whole B G R A words, and unpacking each
            // word with itself then puts the same pixel in both columns of its cell.
            const __m128i words[2] = {_mm_unpacklo_epi16(bg[h], ra[h]),
                                      _mm_unpackhi_epi16(bg[h], ra[h])};
            for (int k = 0; k < 2; ++k) {
                _mm_storeu_si128(o++, _mm_unpacklo_epi32(words[k], words[k]));
                _mm_storeu_si128(o++, _mm_unpackhi_epi32(words[k], words[k]));
            }
        }
    }
    return x;
}
#endif

// RGB triplets into BGRa words (B G R A in memory on little-endian machines).
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) std::uint32_t rgb_to_bgra_ssse3(const std::uint8_t* s,
                                                                 std::uint8_t* o, std::uint32_t w) {
    // Four pixels a step: the twelve bytes of each group reordered, alpha put in.
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::uint32_t x = 0;
    // Each load reads 16 bytes of which 12 are used: stop where the last would pass the line.
    for (; x + 6 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * x),
                         _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
    }
    return x;
}
#endif

// The vector part does as much of the line as it can and the loop finishes it, or does all of it
// on a processor without SSSE3.
void rgb_to_bgra(const std::uint8_t* s, std::uint8_t* o, std::uint32_t w) {
    std::uint32_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    // Asked once at run time, since only the function marked for ssse3 may contain those
    // instructions.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        x = rgb_to_bgra_ssse3(s, o, w);
#endif
    for (; x < w; ++x) {
        const std::uint8_t* p = s + 3 * std::size_t{x};
        const std::uint32_t word =
            0xFF000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        std::memcpy(o + 4 * std::size_t{x}, &word, 4);
    }
}

#ifdef __SSE2__
// The 3x3 bilinear kernel of vzDebayerBilinear8 written straight as BGRa: inner pixels sixteen
// at a time with the kernel's own truncating means, the border rows and columns by the library
// on two-line and two-column slices (whose own borders are the image's), so that every byte is
// the library's. For mosaics with red or green first (RG, GB) and an even width, as the library.
template <typename RowOf>
void bilinear_bgra(const std::uint8_t* s, std::uint32_t w, std::uint32_t h, bool rg, RowOf row_of) {
    // Used to isolate the lowest bit of each byte, which tells whether a sum of two samples is
    // odd.
    const __m128i one = _mm_set1_epi8(1);
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    // Lanes of even x when the step starts at an odd x.
    const __m128i even = _mm_set1_epi16(static_cast<short>(0xFF00));
    auto load = [](const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    // The truncated mean: the instruction rounds up, so one is taken off when the sum is odd. For
    // 3 and 4 it gives 4, less 1, which is 3.
    auto mean2 = [&](__m128i p, __m128i q) {
        return _mm_sub_epi8(_mm_avg_epu8(p, q), _mm_and_si128(_mm_xor_si128(p, q), one));
    };
    // Byte by byte, p where the mask is set and q elsewhere.
    auto select = [](__m128i mask, __m128i p, __m128i q) {
        return _mm_or_si128(_mm_and_si128(mask, p), _mm_andnot_si128(mask, q));
    };
    // floor((p + q + r + t) / 4) from the pairs' truncated means, which lose one half each when
    // both pair sums are odd: then the rounded-up mean of the two is the right one.
    auto quarter = [&](__m128i p, __m128i q, __m128i r, __m128i t) {
        // With 0, 1, 1, 2 the sum is 4 and the result must be 1. The pair means are 0 and 1, whose
        // truncated mean is 0; both pair sums are odd and the means differ in their lowest bit, so
        // 1 is added.
        const __m128i u = mean2(p, q), v = mean2(r, t);
        const __m128i both_odd =
            _mm_and_si128(_mm_and_si128(_mm_xor_si128(p, q), _mm_xor_si128(r, t)), one);
        return _mm_add_epi8(mean2(u, v), _mm_and_si128(both_odd, _mm_xor_si128(u, v)));
    };
    // Writes sixteen pixels, 64 bytes, from one register per colour.
    auto store = [&](std::uint8_t* o, __m128i r, __m128i g, __m128i b) {
        const __m128i bg[2] = {_mm_unpacklo_epi8(b, g), _mm_unpackhi_epi8(b, g)};
        const __m128i ra[2] = {_mm_unpacklo_epi8(r, alpha), _mm_unpackhi_epi8(r, alpha)};
        auto* v = reinterpret_cast<__m128i*>(o);
        for (int k = 0; k < 2; ++k) {
            _mm_storeu_si128(v++, _mm_unpacklo_epi16(bg[k], ra[k]));
            _mm_storeu_si128(v++, _mm_unpackhi_epi16(bg[k], ra[k]));
        }
    };
    auto put = [](std::uint8_t* o, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        const std::uint32_t word = 0xFF000000u | r << 16 | g << 8 | b;
        std::memcpy(o, &word, 4);
    };
    // Inner lines only, as each pixel needs the line above and the line below. The first and last
    // lines are filled in after the loop.
    for (std::uint32_t y = 1; y + 1 < h; ++y) {
        const std::uint8_t* a = s + std::size_t{y - 1} * w;
        const std::uint8_t* m = a + w;
        const std::uint8_t* b = m + w;
        // Red is on the even lines of an RG mosaic and on the odd lines of a GB one.
        const bool r_row = ((y & 1) == 0) == rg;
        std::uint8_t* o = row_of(y);
        std::uint32_t x = 1;
        // The furthest load ends at x + 16, which must still be inside the line. Since x starts at
        // 1 and advances by 16 it stays odd, and the mask for even positions relies on that.
        for (; x + 17 <= w; x += 16) {
            const __m128i own = load(m + x);
            // hn and vn are the horizontal and vertical means, c the mean of those two, d the mean
            // of the four diagonals. c truncates twice and is not the plain mean of four: 0, 1
            // across and 1, 2 down give 0, where d would give 1 for the same values. The scalar
            // loop below rounds the same way, so change both together.
            const __m128i hn = mean2(load(m + x - 1), load(m + x + 1));
            const __m128i vn = mean2(load(a + x), load(b + x));
            const __m128i c = mean2(hn, vn);
            const __m128i d =
                quarter(load(a + x - 1), load(a + x + 1), load(b + x - 1), load(b + x + 1));
            if (r_row) // R at even x, G at odd x
                store(o + 4 * std::size_t{x}, select(even, own, hn), select(even, c, own),
                      select(even, d, vn));
            else // G at even x, B at odd x
                store(o + 4 * std::size_t{x}, select(even, vn, d), select(even, own, c),
                      select(even, hn, own));
        }
        // The remaining inner pixels, up to the second last column, with the same means as above.
        for (; x + 1 < w; ++x) {
            const std::uint32_t own = m[x], hn = (m[x - 1] + m[x + 1]) >> 1,
                                vn = (a[x] + b[x]) >> 1, c = (hn + vn) >> 1,
                                d = (a[x - 1] + a[x + 1] + b[x - 1] + b[x + 1]) / 4;
            const bool even_x = (x & 1) == 0;
            if (r_row)
                even_x ? put(o + 4 * x, own, c, d) : put(o + 4 * x, hn, own, vn);
            else
                even_x ? put(o + 4 * x, vn, own, hn) : put(o + 4 * x, d, c, own);
        }
    }
    // Borders: the first and last two lines, and the first and last two columns, on their own.
    const PvPixelType first_type = rg ? PvPixelBayerRG8 : PvPixelBayerGB8;
    // A slice that starts on an odd line sees the mosaic shifted by one line: RG then begins with
    // its G B line, which is the GB pattern, and the reverse.
    const PvPixelType other_type = rg ? PvPixelBayerGB8 : PvPixelBayerRG8;
    // Sized for both uses: two lines of w pixels, and h lines of two pixels.
    std::vector<std::uint8_t> rgb(std::size_t{std::max(w, h)} * 2 * 3);
    auto from_rgb = [&](const std::uint8_t* p, std::uint8_t* o) { put(o, p[0], p[1], p[2]); };
    // Only the first line of the result is kept; the second one was already computed above from
    // its real neighbours.
    platform::gige::pixels::debayer_bilinear8(s, rgb.data(), w, 2, first_type);
    for (std::uint32_t x = 0; x < w; ++x)
        from_rgb(&rgb[3 * x], row_of(0) + 4 * x);
    platform::gige::pixels::debayer_bilinear8(s + std::size_t{h - 2} * w, rgb.data(), w, 2,
                                              (h - 2) % 2 == 0 ? first_type : other_type);
    for (std::uint32_t x = 0; x < w; ++x)
        from_rgb(&rgb[3 * (w + x)], row_of(h - 1) + 4 * x);
    std::vector<std::uint8_t> columns(std::size_t{h} * 2);
    // The width is even, so column w - 2 is even too and both slices keep the image's own mosaic
    // type. An odd width would need a different type for the right-hand slice.
    for (const std::uint32_t first : {0u, w - 2}) {
        for (std::uint32_t y = 0; y < h; ++y)
            std::memcpy(&columns[2 * std::size_t{y}], s + std::size_t{y} * w + first, 2);
        platform::gige::pixels::debayer_bilinear8(columns.data(), rgb.data(), 2, h, first_type);
        // The image's outer column is the first of the left slice and the second of the right one.
        const std::uint32_t k = first == 0 ? 0 : 1;
        // The corners already came from the line slices, so the first and last lines are left out.
        for (std::uint32_t y = 1; y + 1 < h; ++y)
            from_rgb(&rgb[3 * (2 * std::size_t{y} + k)], row_of(y) + 4 * std::size_t{first + k});
    }
}
#endif

template <bool Filtered>
void bayer_2x2_rows(const std::uint8_t* s, std::size_t stride, std::uint32_t w, std::uint32_t h,
                    const Mosaic& m, const std::uint8_t (&lut)[3][256], std::uint8_t* out,
                    bool flip) {
    const std::size_t line = std::size_t{w} * 4;
    auto row_of = [&](std::uint32_t y) { return out + std::size_t{flip ? h - 1 - y : y} * line; };
    auto word = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        // Decided at compile time, so unfiltered images do no table look-ups per pixel.
        if constexpr (Filtered) {
            r = lut[0][r], g = lut[1][g], b = lut[2][b];
        }
        return 0xFF000000u | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
    };
    const std::uint32_t full = w & ~1u; // cells wholly inside the line
    for (std::uint32_t y0 = 0; y0 < h; y0 += 2) {
        const std::uint8_t* top = s + std::min(y0, h - 2) * stride;
        const std::uint8_t* rows[2] = {top, top + stride};
        // The four pointers are offset to their colour's place in the cell, so that one even x
        // indexes all of them. green0 is the green on the red line, green1 the one on the blue
        // line, in red's column.
        const std::uint8_t* red = rows[m.ry] + m.rx;
        const std::uint8_t* blue = rows[m.by] + m.bx;
        const std::uint8_t* green0 = rows[m.ry] + (1 - m.rx);
        const std::uint8_t* green1 = rows[1 - m.ry] + m.rx;
        std::uint8_t* o0 = row_of(y0);
        std::uint32_t x = 0;
#ifdef __SSE2__
        // The vector routine does not apply the tables, so it serves unfiltered images only. The
        // loop after it goes on from the x it returns.
        if constexpr (!Filtered)
            x = bayer_2x2_sse2(rows[m.ry], rows[1 - m.ry], m.rx, full, o0);
#endif
        for (; x < full; x += 2) {
            const std::uint32_t px =
                word(red[x], static_cast<std::uint8_t>((green0[x] + green1[x]) >> 1), blue[x]);
            // Both pixels of the cell's line in a single 8-byte store.
            const std::uint64_t pair = std::uint64_t{px} << 32 | px;
            std::memcpy(o0 + std::size_t{x} * 4, &pair, 8);
        }
        if (full != w) {
            const std::uint32_t x = w - 2;
            const std::uint32_t px =
                word(red[x], static_cast<std::uint8_t>((green0[x] + green1[x]) >> 1), blue[x]);
            std::memcpy(o0 + std::size_t{w - 1} * 4, &px, 4);
        }
        // An odd height leaves the last pass with one line, and then there is no second line to
        // copy to.
        if (y0 + 1 < h)
            std::memcpy(row_of(y0 + 1), o0, line);
    }
}

void bayer_2x2_bgra(const std::uint8_t* s, std::size_t stride, std::uint32_t w, std::uint32_t h,
                    PvPixelType t, const std::uint8_t (&lut)[3][256], bool filtered,
                    std::uint8_t* out, bool flip) {
    const Mosaic m = mosaic_of(t);
    // Picks the instantiation once per image instead of testing the flag per pixel.
    if (filtered)
        bayer_2x2_rows<true>(s, stride, w, h, m, lut, out, flip);
    else
        bayer_2x2_rows<false>(s, stride, w, h, m, lut, out, flip);
}

} // namespace

bool PvBufferConverter::IsConversionSupported(PvPixelType source, PvPixelType destination) {
    return destination == PvPixelBGRa8 && kind_of(source) != Source::none;
}

PvResult PvBufferConverter::SetBayerFilter(PvBayerFilter filter) {
    // An enum variable can hold other values through a cast, so the argument is checked.
    if (filter != PvBayerFilterSimple && filter != PvBayerFilter3X3)
        return {PvResult::Code::INVALID_PARAMETER, "no such Bayer filter"};
    bayer_ = filter;
    return {};
}

PvResult PvBufferConverter::SetRGBFilter(const PvBufferConverterRGBFilter& filter) {
    // The copy takes the filter's lock once. The six reads that follow are from this private copy,
    // so an edit on another thread cannot mix two settings in the tables.
    const PvBufferConverterRGBFilter copy(filter);
    const double gain[3] = {copy.GetGainR(), copy.GetGainG(), copy.GetGainB()};
    const std::int32_t offset[3] = {copy.GetOffsetR(), copy.GetOffsetG(), copy.GetOffsetB()};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) {
            // Rounds to nearest, then clamps before the cast, because casting a double outside the
            // range of the type is undefined. With gain 1.5 and offset 10, level 100 becomes 160,
            // while level 200 gives 310 and is stored as 255.
            const double out = std::floor(v * gain[c] + offset[c] + 0.5);
            lut_[c][v] = static_cast<std::uint8_t>(std::clamp(out, 0.0, 255.0));
        }
    // Set even for gains of 1 and offsets of 0; only ResetRGBFilter brings back the faster
    // unfiltered paths.
    filtered_ = true;
    return {};
}

PvResult PvBufferConverter::ResetRGBFilter() {
    // The tables must be the identity and not merely ignored, since the grey and RGB paths look up
    // every value in them whatever filtered_ says.
    for (auto& colour : lut_)
        for (int v = 0; v < 256; ++v)
            colour[v] = static_cast<std::uint8_t>(v);
    filtered_ = false;
    return {};
}

PvResult PvBufferConverter::Convert(const PvBuffer* source, PvBuffer* destination, bool reallocate,
                                    bool flip_vertical) {
    // Converting in place is refused because allocating the destination would disturb the pixels
    // still to be read.
    if (source == nullptr || destination == nullptr || source == destination)
        return {PvResult::Code::INVALID_PARAMETER, "two different buffers are needed"};
    const PvImage* in = source->GetImage();
    const PvPixelType type = in->GetPixelType();
    const Source kind = kind_of(type);
    if (kind == Source::none)
        return {PvResult::Code::NOT_SUPPORTED,
                "no conversion from " + PvPixelTypeName(type).str() + " to BGRa8"};
    const std::uint32_t w = in->GetWidth(), h = in->GetHeight();
    if (w == 0 || h == 0)
        return {PvResult::Code::INVALID_DATA, "an empty image"};
    // Attached memory is measured by the image, otherwise the buffer's own size counts.
    const std::uint64_t available = in->IsAttached() ? in->GetDataSize() : source->GetSize();
    const std::uint64_t pixels = std::uint64_t{w} * h;
    std::uint64_t needed = in->GetImageSize();
    // Packed samples run on across line ends, so the size comes from the total count, rounded up
    // to whole groups: four pixels in 5 bytes for Mono10p, two in 3 bytes for the others. Six
    // Mono10p pixels need 10 bytes, five Mono12p pixels need 9.
    if (kind == Source::packed)
        needed = type == PvPixelMono10p ? (pixels + 3) / 4 * 5 : (pixels + 1) / 2 * 3;
    if (needed == 0 || available < needed || in->GetDataPointer() == nullptr)
        return {PvResult::Code::INVALID_DATA, "the source holds less than its image"};
    // The byte count must fit the 32-bit value given to SetAcquired at the end. This also bounds
    // the pixel count that is cast for the unpackers. 32768 x 32768 is just refused.
    if (pixels * 4 > 0xFFFFFFFFull)
        return {PvResult::Code::OUT_OF_MEMORY, "an image past 4 GiB"};
    if (!reallocate && destination->GetSize() < pixels * 4)
        return {PvResult::Code::BUFFER_TOO_SMALL, "the destination is too small"};
    // Every check on the source comes before this, so a refused source leaves the destination as
    // it was.
    PvResult r = destination->GetImage()->Alloc(w, h, PvPixelBGRa8);
    if (!r.IsOK())
        return r;

    const std::uint8_t* src = in->GetDataPointer();
    // Source lines may be padded, so they are stepped by the image's line size, while output lines
    // are exactly w * 4 bytes.
    const std::size_t stride = in->GetLineSize();
    std::uint8_t* out = destination->GetImage()->GetDataPointer();
    auto out_row = [&](std::uint32_t y) {
        return out + std::size_t{flip_vertical ? h - 1 - y : y} * w * 4;
    };
    // Takes R, G, B and stores B, G, R, opaque alpha, each colour through its table.
    auto put = [this](std::uint8_t* o, std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
        o[0] = lut_[2][b8];
        o[1] = lut_[1][g8];
        o[2] = lut_[0][r8];
        o[3] = 255;
    };
    switch (kind) {
    case Source::mono8: {
        // One 4-byte pixel per grey level, so that each pixel is a single look-up and store.
        std::uint32_t pixel[256];
        for (unsigned v = 0; v < 256; ++v) {
            std::uint8_t bgra[4];
            const auto g = static_cast<std::uint8_t>(v);
            // The filter is applied here, so grey can come out tinted: with a red gain of 2, level
            // 100 is stored as B 100, G 100, R 200.
            put(bgra, g, g, g);
            std::memcpy(&pixel[v], bgra, 4);
        }
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* s = src + y * stride;
            std::uint8_t* o = out_row(y);
            for (std::uint32_t x = 0; x < w; ++x, o += 4)
                std::memcpy(o, &pixel[s[x]], 4);
        }
        break;
    }
    case Source::mono16: {
        // Keeps the top 8 bits: Mono12 shifts by 4, so 4095 becomes 255 and 2048 becomes 128.
        const unsigned shift = sample_bits(type) - 8;
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* s = src + y * stride;
            std::uint8_t* o = out_row(y);
            for (std::uint32_t x = 0; x < w; ++x, o += 4) {
                // The low byte comes first. Stray bits above the sample's depth are clamped on the
                // next line: a Mono10 word of 1100 gives 275 and is shown as 255 instead of
                // wrapping to 19.
                const unsigned v = (s[2 * x] | s[2 * x + 1] << 8) >> shift;
                const auto g = static_cast<std::uint8_t>(std::min(v, 255u));
                put(o, g, g, g);
            }
        }
        break;
    }
    case Source::packed: {
        auto& words = scratch_->words;
        // Rounded up to a multiple of four words to leave room for a whole last group: six pixels
        // get eight words.
        words.assign((pixels + 3) / 4 * 4, 0);
        const auto count = static_cast<std::uint32_t>(pixels);
        switch (type) {
        case PvPixelMono10Packed:
            platform::gige::pixels::unpack_mono10_packed(src, words.data(), count);
            break;
        case PvPixelMono12Packed:
            platform::gige::pixels::unpack_mono12_packed(src, words.data(), count);
            break;
        case PvPixelMono10p:
            platform::gige::pixels::unpack_mono10p(src, words.data(), count);
            break;
        default:
            platform::gige::pixels::unpack_mono12p(src, words.data(), count);
            break;
        }
        const unsigned shift = sample_bits(type) - 8;
        for (std::uint32_t y = 0; y < h; ++y) {
            std::uint8_t* o = out_row(y);
            for (std::uint32_t x = 0; x < w; ++x, o += 4) {
                const auto g = static_cast<std::uint8_t>(
                    std::min<unsigned>(words[std::size_t{y} * w + x] >> shift, 255u));
                put(o, g, g, g);
            }
        }
        break;
    }
    case Source::bayer: {
        auto& rgb = scratch_->bytes;
        // Expects one line of RGB triplets without padding; only the unfiltered case can use the
        // vector conversion.
        auto pack_rgb = [&](const std::uint8_t* s, std::uint8_t* o) {
            if (!filtered_) {
                rgb_to_bgra(s, o, w);
                return;
            }
            for (std::uint32_t x = 0; x < w; ++x, o += 4, s += 3)
                put(o, s[0], s[1], s[2]);
        };
        if (w < 2 || h < 2)
            rgb.resize(pixels * 3);
        // The 3x3 kernel is used for RG and GB mosaics only; GR and BG take the 2x2 path below
        // under either filter setting.
        const bool library =
            bayer_ == PvBayerFilter3X3 && (type == PvPixelBayerRG8 || type == PvPixelBayerGB8);
        // A single line or column has no 2x2 cell, so each sample is repeated as R, G and B and
        // the image comes out grey.
        if (w < 2 || h < 2) {
            for (std::uint64_t i = 0; i < pixels; ++i)
                std::fill_n(&rgb[3 * i], 3, src[(i / w) * stride + i % w]);
        } else if (library) {
            const std::uint8_t* mosaic = src;
            std::vector<std::uint8_t> packed;
            if (stride != w) { // the library reads lines without padding
                packed.resize(pixels);
                for (std::uint32_t y = 0; y < h; ++y)
                    std::memcpy(&packed[std::size_t{y} * w], src + y * stride, w);
                mosaic = packed.data();
            }
#ifdef __SSE2__
            // The direct routine writes without the tables, hence unfiltered only, and its column
            // slices need an even width.
            if (!filtered_ && w % 2 == 0 && w >= 4 && h >= 4) {
                bilinear_bgra(mosaic, w, h, type == PvPixelBayerRG8, out_row);
                break;
            }
#endif
            // In strips that stay in the cache: each strip starts two lines early (keeping the
            // mosaic's phase) and ends one line late, so that its own lines are inner lines of the
            // kernel, computed as in one pass over the whole image.
            constexpr std::uint32_t kStrip = 32;
            // 32 lines of its own, two before and one after, make 35 at most.
            rgb.resize(std::size_t{kStrip + 3} * w * 3);
            for (std::uint32_t y0 = 0; y0 < h; y0 += kStrip) {
                const std::uint32_t y1 = std::min(h, y0 + kStrip);
                const std::uint32_t first = y0 == 0 ? 0 : y0 - 2;
                const std::uint32_t end = std::min(h, y1 + 1);
                platform::gige::pixels::debayer_bilinear8(mosaic + std::size_t{first} * w,
                                                          rgb.data(), w, end - first, type);
                for (std::uint32_t y = y0; y < y1; ++y)
                    pack_rgb(&rgb[std::size_t{y - first} * w * 3], out_row(y));
            }
            break;
        } else {
            bayer_2x2_bgra(src, stride, w, h, type, lut_, filtered_, out, flip_vertical);
            break;
        }
        // Only single-line and single-column images get here; the other Bayer paths have left the
        // switch by now.
        for (std::uint32_t y = 0; y < h; ++y)
            pack_rgb(&rgb[std::size_t{y} * w * 3], out_row(y));
        break;
    }
    case Source::rgb: {
        // Three or four bytes per pixel. A source alpha is stepped over and put writes 255 in its
        // place.
        const unsigned step = PvGetPixelBitCount(type) / 8;
        const bool bgr = type == PvPixelBGR8 || type == PvPixelBGRa8;
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* s = src + y * stride;
            std::uint8_t* o = out_row(y);
            for (std::uint32_t x = 0; x < w; ++x, o += 4, s += step)
                put(o, bgr ? s[2] : s[0], s[1], bgr ? s[0] : s[2]);
        }
        break;
    }
    case Source::none:
        break;
    }
    // Done last, so the acquired size is set only once the whole image has been written.
    destination->SetAcquired(static_cast<std::uint32_t>(pixels * 4));
    return {};
}
