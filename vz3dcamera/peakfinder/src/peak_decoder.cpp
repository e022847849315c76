// The peak decoders: profile, quality, width, line scan and subframe, over regular offset tables
// with AVX2 where the machine has it and sample by sample elsewhere.
#include "peak_decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <type_traits>

#include "acquire/error.h"

namespace orv3d::vzxpeakfinder {

namespace {

using layout::Form;

std::atomic<DecodeLevel> chosen_level{BestDecodeLevel()};

DecodeLevel CurrentDecodeLevel() {
    return chosen_level.load(std::memory_order_relaxed);
}

template <class S>
inline uint32_t LoadSample(const char* p) {
    S s;
    std::memcpy(&s, p, sizeof s);
    return s;
}

// The data byte of a sample: the top 8 of its significant bits on a 16-bit plane.
template <class S>
inline uint32_t DataByte(const char* p, int shift) {
    if constexpr (sizeof(S) == 1)
        return LoadSample<S>(p);
    else
        return (LoadSample<S>(p) >> shift) & 0xFF;
}

// The point offsets of the peak lines: the column half of the offset table for F3..F7, the row
// half for F2, whose points are frame rows. `step` is the distance between points when the frame
// knows its tables to be regular, else 0.
struct PointOffsets {
    const VpaEntry* vpa;
    bool rows;
    int64_t step;
    int64_t at(int32_t i) const { return rows ? vpa[i].row : vpa[i].column; }
};

// Whether point i lies at offset origin + i * step for every i < n. It reads the whole table
// half, so where the target has SSE2 it compares four entries per step, two per vector.
template <bool kRows>
bool RegularHalf(const VpaEntry* vpa, int32_t n, int64_t origin, int64_t step) {
    int32_t i = 0;
    uint64_t drift = 0;
#if defined(__SSE2__)
    __m128i expected_a = _mm_set_epi64x(origin + step, origin);
    __m128i expected_b = _mm_set_epi64x(origin + 3 * step, origin + 2 * step);
    const __m128i increment = _mm_set1_epi64x(4 * step);
    __m128i acc_a = _mm_setzero_si128();
    __m128i acc_b = _mm_setzero_si128();
    const auto* entries = reinterpret_cast<const __m128i*>(vpa); // {column, row} per entry
    const auto half = [](__m128i x, __m128i y) {
        return kRows ? _mm_unpackhi_epi64(x, y) : _mm_unpacklo_epi64(x, y);
    };
    for (; i + 3 < n; i += 4) {
        const __m128i e0 = _mm_loadu_si128(entries + i);
        const __m128i e1 = _mm_loadu_si128(entries + i + 1);
        const __m128i e2 = _mm_loadu_si128(entries + i + 2);
        const __m128i e3 = _mm_loadu_si128(entries + i + 3);
        acc_a = _mm_or_si128(acc_a, _mm_xor_si128(half(e0, e1), expected_a));
        acc_b = _mm_or_si128(acc_b, _mm_xor_si128(half(e2, e3), expected_b));
        expected_a = _mm_add_epi64(expected_a, increment);
        expected_b = _mm_add_epi64(expected_b, increment);
    }
    alignas(16) uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_or_si128(acc_a, acc_b));
    drift = lanes[0] | lanes[1];
#endif
    for (; i < n; ++i) {
        const int64_t offset = kRows ? vpa[i].row : vpa[i].column;
        drift |= static_cast<uint64_t>(offset ^ (origin + static_cast<int64_t>(i) * step));
    }
    return drift == 0;
}

bool Regular(PointOffsets points, int32_t n, int64_t origin, int64_t step) {
    return points.rows ? RegularHalf<true>(points.vpa, n, origin, step)
                       : RegularHalf<false>(points.vpa, n, origin, step);
}

// out[i] = value(offset of point i) for i < n. When the points lie one sample apart, as they do
// in every frame but a zoomed view, `head(origin)` first decodes as many points as it can in
// vector code and says how many; the loop does the rest over plain addresses. A frame that
// vouches for its steps spares reading the table; others have it checked.
template <class S, class T, class Value, class Head>
void ForPoints(PointOffsets points, int32_t n, T* out, Value value, Head head) {
    const int64_t origin = points.at(0);
    constexpr int64_t kSample = sizeof(S);
    if (points.step == kSample || Regular(points, n, origin, kSample)) {
        for (int32_t i = head(origin); i < n; ++i)
            out[i] = value(origin + static_cast<int64_t>(i) * static_cast<int64_t>(sizeof(S)));
    } else {
        for (int32_t i = 0; i < n; ++i)
            out[i] = value(points.at(i));
    }
}

#if defined(__x86_64__)
#define VZ_AVX2 __attribute__((target("avx2")))

// The data bytes of sixteen 16-bit samples.
VZ_AVX2 inline __m256i DataBytes(__m256i samples, __m128i shift) {
    return _mm256_and_si256(_mm256_srl_epi16(samples, shift), _mm256_set1_epi16(0xFF));
}

// Sixteen points of field form F as 16-bit values, read from the samples at h (and l).
template <class S, Form F>
VZ_AVX2 inline __m256i SixteenValues(const char* h, const char* l, __m128i shift) {
    const __m256i low_byte = _mm256_set1_epi16(0xFF);
    __m256i w;
    if constexpr (sizeof(S) == 1) {
        const __m128i hb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
        if constexpr (F == Form::Word || F == Form::RawWord) {
            const __m128i lb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l));
            w = _mm256_set_m128i(_mm_unpackhi_epi8(lb, hb), _mm_unpacklo_epi8(lb, hb));
        } else {
            w = _mm256_cvtepu8_epi16(hb);
        }
    } else {
        const __m256i hs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h));
        if constexpr (F == Form::Sample) {
            w = hs;
        } else if constexpr (F == Form::Word) {
            const __m256i ls = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l));
            w = _mm256_or_si256(_mm256_slli_epi16(DataBytes(hs, shift), 8), DataBytes(ls, shift));
        } else if constexpr (F == Form::RawByte) {
            w = _mm256_and_si256(hs, low_byte);
        } else if constexpr (F == Form::RawWord) {
            const __m256i ls = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l));
            w = _mm256_or_si256(_mm256_slli_epi16(hs, 8), _mm256_and_si256(ls, low_byte));
        } else {
            w = DataBytes(hs, shift);
        }
    }
    if constexpr (F == Form::HighNibble)
        w = _mm256_srli_epi16(w, 4);
    else if constexpr (F == Form::LowSixBits)
        w = _mm256_and_si256(w, _mm256_set1_epi16(0x3F));
    return w;
}

// The points of a run in steps of sixteen: the same values as the scalar lambdas of
// DecodeField (a float is the 16-bit value converted exactly, times the scale unless the form
// is Sample), for every byte. Returns the points done.
template <class S, class T, Form F>
VZ_AVX2 int32_t SixteenAtATime(const char* hi, const char* lo, int32_t n, int shift, float scale,
                               T* out) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256 factor = _mm256_set1_ps(scale);
    int32_t i = 0;
    if constexpr (sizeof(S) == 1 && std::is_same_v<T, float>) {
        // Bytes to floats without a 16-bit vector in between: two halves of eight points, each
        // widened straight to 32-bit lanes.
        for (; i + 16 <= n; i += 16) {
            const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + i));
            __m256i half[2];
            if constexpr (F == Form::Word || F == Form::RawWord) {
                const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + i));
                half[0] = _mm256_cvtepu16_epi32(_mm_unpacklo_epi8(l, h));
                half[1] = _mm256_cvtepu16_epi32(_mm_unpackhi_epi8(l, h));
            } else {
                half[0] = _mm256_cvtepu8_epi32(h);
                half[1] = _mm256_cvtepu8_epi32(_mm_unpackhi_epi64(h, h));
                for (__m256i& v : half) {
                    if constexpr (F == Form::HighNibble)
                        v = _mm256_srli_epi32(v, 4);
                    else if constexpr (F == Form::LowSixBits)
                        v = _mm256_and_si256(v, _mm256_set1_epi32(0x3F));
                }
            }
            for (int k = 0; k < 2; ++k) {
                __m256 f = _mm256_cvtepi32_ps(half[k]);
                if constexpr (F != Form::Sample)
                    f = _mm256_mul_ps(f, factor);
                _mm256_storeu_ps(out + i + 8 * k, f);
            }
        }
        return i;
    }
    for (; i + 16 <= n; i += 16) {
        const int64_t at = static_cast<int64_t>(i) * static_cast<int64_t>(sizeof(S));
        const __m256i w = SixteenValues<S, F>(hi + at, lo + at, count);
        if constexpr (std::is_same_v<T, uint16_t>) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), w);
        } else {
            for (int k = 0; k < 2; ++k) {
                const __m128i half =
                    k == 0 ? _mm256_castsi256_si128(w) : _mm256_extracti128_si256(w, 1);
                __m256 f = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(half));
                if constexpr (F != Form::Sample)
                    f = _mm256_mul_ps(f, factor);
                _mm256_storeu_ps(out + i + 8 * k, f);
            }
        }
    }
    return i;
}
#undef VZ_AVX2
#endif

// The vector head of a run of back-to-back points, or 0 where none applies. A 16-bit result of
// a form other than Sample is the float value converted back, the value itself only at scale 1.
template <class S, class T>
int32_t VectorHead(Form form, const char* hi, const char* lo, int32_t n, int shift, float scale,
                   T* out) {
#if defined(__x86_64__)
    if (CurrentDecodeLevel() != DecodeLevel::Avx2)
        return 0;
    if (std::is_same_v<T, uint16_t> && form != Form::Sample && scale != 1.0f)
        return 0;
    switch (form) {
    case Form::Sample:
        return SixteenAtATime<S, T, Form::Sample>(hi, lo, n, shift, scale, out);
    case Form::Word:
        return SixteenAtATime<S, T, Form::Word>(hi, lo, n, shift, scale, out);
    case Form::Byte:
        return SixteenAtATime<S, T, Form::Byte>(hi, lo, n, shift, scale, out);
    case Form::HighNibble:
        return SixteenAtATime<S, T, Form::HighNibble>(hi, lo, n, shift, scale, out);
    case Form::LowSixBits:
        return SixteenAtATime<S, T, Form::LowSixBits>(hi, lo, n, shift, scale, out);
    case Form::RawByte:
        return SixteenAtATime<S, T, Form::RawByte>(hi, lo, n, shift, scale, out);
    case Form::RawWord:
        return SixteenAtATime<S, T, Form::RawWord>(hi, lo, n, shift, scale, out);
    case Form::Absent:
        break;
    }
#else
    (void)form, (void)hi, (void)lo, (void)n, (void)shift, (void)scale, (void)out;
#endif
    return 0;
}

// Decoded values are below 2^16; converting them through int32 lets the loops vectorise.
inline float AsFloat(uint32_t v) {
    return static_cast<float>(static_cast<int32_t>(v));
}

template <class S, class T>
void DecodeField(Form form, const char* hi, const char* lo, PointOffsets points, int32_t n,
                 int shift, float scale, T* out) {
    const auto head = [=](int64_t origin) {
        return VectorHead<S, T>(form, hi + origin, lo + origin, n, shift, scale, out);
    };
    switch (form) {
    case Form::Sample:
        ForPoints<S>(
            points, n, out, [=](int64_t o) { return static_cast<T>(LoadSample<S>(hi + o)); }, head);
        break;
    case Form::Word:
        // Both bytes are masked to their 8 data bits, so a sample with stray bits outside the
        // resolution cannot spill into the other byte or beyond the 16-bit word.
        ForPoints<S>(
            points, n, out,
            [=](int64_t o) {
                const uint32_t word =
                    (DataByte<S>(hi + o, shift) << 8) | DataByte<S>(lo + o, shift);
                return static_cast<T>(AsFloat(word) * scale);
            },
            head);
        break;
    case Form::Byte:
        ForPoints<S>(
            points, n, out,
            [=](int64_t o) { return static_cast<T>(AsFloat(DataByte<S>(hi + o, shift)) * scale); },
            head);
        break;
    case Form::HighNibble:
        ForPoints<S>(
            points, n, out,
            [=](int64_t o) {
                return static_cast<T>(AsFloat(DataByte<S>(hi + o, shift) >> 4) * scale);
            },
            head);
        break;
    case Form::LowSixBits:
        ForPoints<S>(
            points, n, out,
            [=](int64_t o) {
                return static_cast<T>(AsFloat(DataByte<S>(hi + o, shift) & 0x3F) * scale);
            },
            head);
        break;
    case Form::RawByte:
        ForPoints<S>(
            points, n, out,
            [=](int64_t o) { return static_cast<T>(AsFloat(LoadSample<uint8_t>(hi + o)) * scale); },
            head);
        break;
    case Form::RawWord:
        ForPoints<S>(
            points, n, out,
            [=](int64_t o) {
                const uint32_t word =
                    (LoadSample<uint8_t>(hi + o) << 8) | LoadSample<uint8_t>(lo + o);
                return static_cast<T>(AsFloat(word) * scale);
            },
            head);
        break;
    case Form::Absent:
        break;
    }
}

// Throws the record a frame function filled when it failed.
int Checked(int rc, const orv3d_error& record) {
    if (rc < 0)
        throw Error(record);
    return rc;
}

} // namespace

DecodeLevel BestDecodeLevel() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return DecodeLevel::Avx2;
#endif
    return DecodeLevel::Baseline;
}

bool DecodeLevelRuns(DecodeLevel level) {
    return level == DecodeLevel::Baseline || BestDecodeLevel() == DecodeLevel::Avx2;
}

void UseDecodeLevel(DecodeLevel level) {
    chosen_level.store(level, std::memory_order_relaxed);
}

PeakDecoder::FrameReference::~FrameReference() {
    if (frame != nullptr)
        orv3d_frame_release(frame, nullptr);
}

PeakDecoder::PeakDecoder(core::Frame* frame, const VzxPeakFinderConfig& config, int32_t plane,
                         Routine routine)
    : config_(config) {
    using namespace layout;
    layout_ = FindLayout(config_.model, config_.data_format);
    if (layout_ == nullptr)
        throw Error(-1, "Unsupported camera");
    if (routine == Routine::LineScan && layout_->line_scan.form == Form::Absent)
        throw Error(-1, "Unsupported camera");
    traits_ = &kModelTraits[config_.model];

    // 1. Models that only decode peak data refuse a camera sending 2D images only.
    if (traits_->needs_peak_data && config_.mode == 0)
        throw Error(-39, "Cannot get peak information with 2D only mode");

    // 2. The frame, its size, the plane's offsets and data type.
    orv3d_frame_share(frame, nullptr);
    frame_.frame = frame;
    const int32_t frame_width = orv3d_frame_get_width(frame, nullptr);
    const int32_t frame_height = orv3d_frame_get_height(frame, nullptr);
    orv3d_error record{-1, {0}};
    char* base = nullptr;
    Checked(orv3d_frame_get_vpa(frame, plane, &base, &vpa_, &record), record);
    base_ = base;
    datatype_ = Checked(orv3d_frame_get_data_type(frame, plane, &record), record);
    // Points run along the frame's columns for F3..F7 and along its rows for F2.
    PlaneSteps steps;
    if (RegularPlaneSteps(frame, plane, &steps))
        point_step_ = traits_->columns ? steps.row_step : steps.column_step;

    // 3. Signed and floating-point planes (the float types carry the signed flag) are refused.
    if ((datatype_ & ORV3D_DATATYPE_SIGNED) != 0)
        throw Error(-1, "Invalid plane");

    // 4. Significant bits of a peak sample.
    switch (config_.resolution) {
    case 0:
        bits_ = 8;
        break;
    case 1:
        bits_ = 10;
        break;
    case 2:
        bits_ = 12;
        break;
    default:
        throw Error(-1, "Error in camera data resolution");
    }

    // 5. Mode and size, along the direction of the peak lines.
    lines_ = traits_->columns ? frame_width : frame_height;
    const int32_t extent = traits_->columns ? frame_height : frame_width;
    const int32_t c = traits_->columns ? config_.width : config_.height;
    const int32_t rows = PeakRowCount(config_.model, config_.data_format, 1);
    const int32_t margin = traits_->mode1_margin < 0 ? rows : traits_->mode1_margin;
    const int32_t minimum = traits_->mode2_minimum < 0 ? rows : traits_->mode2_minimum;
    if (config_.mode == 1) {
        if (static_cast<int64_t>(lines_) - margin < c)
            throw Error(-1, "Frame too small");
        start_ = c;
    } else if (config_.mode == 2) {
        if (lines_ < minimum)
            throw Error(-1, "Frame too small");
        start_ = 0;
    } else {
        throw Error(-1, "%s", traits_->mode_error);
    }
    points_ = std::min(traits_->columns ? config_.height : config_.width, extent);
}

PeakDecoder::~PeakDecoder() = default;

int32_t PeakDecoder::absoluteLine(int32_t k, int32_t peak) const {
    const int32_t second = peak != 0 ? traits_->second_peak_offset : 0;
    return start_ + second + k;
}

void PeakDecoder::checkLines(const layout::Field& field, int32_t peak) const {
    const auto outside = [&](int32_t k) {
        const int32_t line = absoluteLine(k, peak);
        return line < 0 || line >= lines_;
    };
    const bool two_lines = field.form == Form::Word || field.form == Form::RawWord;
    if (outside(field.line) || (two_lines && outside(field.line_lo)))
        throw Error(-1, "Frame too small");
}

const char* PeakDecoder::lineBase(int32_t k, int32_t peak) const {
    const VpaEntry& e = vpa_[absoluteLine(k, peak)];
    return base_ + (traits_->columns ? e.column : e.row);
}

template <class T>
void PeakDecoder::decodeValues(const layout::Field& field, float scale, T* out, int32_t length,
                               int32_t peak, bool clear_rest) const {
    const int32_t n = std::max(0, std::min(length, points_));
    if (field.form != Form::Absent && n > 0) {
        checkLines(field, peak);
        const PointOffsets points{vpa_, traits_->columns, point_step_};
        const char* hi = lineBase(field.line, peak);
        const bool two_lines = field.form == Form::Word || field.form == Form::RawWord;
        const char* lo = two_lines ? lineBase(field.line_lo, peak) : hi;
        const int shift = bits_ - 8;
        if (datatype_ == ORV3D_DATATYPE_UINT16)
            DecodeField<uint16_t>(field.form, hi, lo, points, n, shift, scale, out);
        else
            DecodeField<uint8_t>(field.form, hi, lo, points, n, shift, scale, out);
    }
    if (clear_rest && length > n)
        std::fill(out + n, out + length, T{0});
}

void PeakDecoder::profile(float* out, int32_t length, int32_t peak) const {
    const float scale = datatype_ == ORV3D_DATATYPE_UINT16 ? traits_->position_scale_wide
                                                           : traits_->position_scale_byte;
    // Every model clears what lies beyond the profile, so a map row never keeps stale points.
    decodeValues(layout_->position, scale, out, length, peak, true);
}

void PeakDecoder::quality(float* out, int32_t length, int32_t peak) const {
    decodeValues(layout_->quality, 1.0f, out, length, peak, true);
}

void PeakDecoder::width(float* out, int32_t length, int32_t peak) const {
    decodeValues(layout_->width, layout_->width_scale, out, length, peak, true);
}

void PeakDecoder::lineScan(uint16_t* out, int32_t length, int32_t peak) const {
    decodeValues(layout_->line_scan, 1.0f, out, length, peak, true);
}

core::Frame* PeakDecoder::subframe() const {
    if (config_.mode != 1)
        throw Error(-1, "Camera mode not 2d3d");
    int32_t area[4] = {0, 0, 0, 0};
    if (traits_->columns) {
        area[2] = start_ - 1;
        area[3] = points_ - 1;
    } else {
        area[2] = points_ - 1;
        area[3] = start_ - 1;
    }
    core::Frame* view = nullptr;
    if (orv3d_frame_new_subframe(frame_.frame, area, &view, nullptr) < 0)
        throw Error(-1, "Error creating subframe");
    return view;
}

} // namespace orv3d::vzxpeakfinder
