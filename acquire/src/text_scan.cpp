// Locale-free number scanning: integers checked against their type's range, floats through
// from_chars with the stream's rules for signs and exponents.
#include "text_scan.h"

#include <charconv>
#include <string>

namespace orv3d {

namespace {

// A fixed set compared directly, because std::isspace depends on the locale and must not be given
// a negative char.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void TextScan::skipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_]))
        ++pos_;
}

bool TextScan::readChar(char& c) {
    skipSpace();
    if (atEnd())
        return false;
    c = text_[pos_++];
    return true;
}

// Without a line feed the position still moves to the end, so the false return also means that the
// text is used up.
bool TextScan::skipLine() {
    const size_t lf = text_.find('\n', pos_);
    if (lf == std::string_view::npos) {
        pos_ = text_.size();
        return false;
    }
    pos_ = lf + 1;
    return true;
}

// Finds the run of digits first, then computes its value. value and the position past the number
// are set only on success; an out-of-range number is refused, not clamped.
bool TextScan::readInteger(int64_t min, int64_t max, int64_t& value) {
    skipSpace();
    size_t p = pos_;
    bool negative = false;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-'))
        negative = text_[p++] == '-';
    const size_t digits = p;
    while (p < text_.size() && IsDigit(text_[p]))
        ++p;
    if (p == digits)
        return false;
    // Accumulate the magnitude as unsigned so that the most negative value still fits.
    uint64_t magnitude = 0;
    for (size_t i = digits; i < p; ++i) {
        const uint64_t d = static_cast<uint64_t>(text_[i] - '0');
        // Tested before multiplying, so the magnitude never wraps: after 1844674407370955161 a
        // digit 5 just reaches UINT64_MAX, and a 6 is refused.
        if (magnitude > (UINT64_MAX - d) / 10)
            return false;
        magnitude = magnitude * 10 + d;
    }
    // Negating min directly would overflow for INT64_MIN. For INT32_MIN this gives 2147483647 + 1
    // = 2147483648.
    const uint64_t limit = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : uint64_t(max);
    if (magnitude > limit)
        return false;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    pos_ = p;
    return true;
}

bool TextScan::readInt32(int32_t& value) {
    int64_t v = 0;
    if (!readInteger(INT32_MIN, INT32_MAX, v))
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool TextScan::readInt64(int64_t& value) {
    return readInteger(INT64_MIN, INT64_MAX, value);
}

// Marks out the number by hand, then has from_chars convert exactly that stretch. "inf" and "nan"
// fail for lack of digits.
bool TextScan::readFloat(float& value) {
    skipSpace();
    size_t p = pos_;
    const size_t start = p;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-'))
        ++p;
    size_t mantissa = 0;
    while (p < text_.size() && IsDigit(text_[p]))
        ++p, ++mantissa;
    if (p < text_.size() && text_[p] == '.') {
        ++p;
        while (p < text_.size() && IsDigit(text_[p]))
            ++p, ++mantissa;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "-" do
    // not.
    if (mantissa == 0)
        return false;
    if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
        size_t q = p + 1;
        if (q < text_.size() && (text_[q] == '+' || text_[q] == '-'))
            ++q;
        const size_t exponent = q;
        while (q < text_.size() && IsDigit(text_[q]))
            ++q;
        // An exponent mark without digits spoils the number, as it does for a stream.
        if (q == exponent)
            return false;
        p = q;
    }
    // from_chars takes no leading '+'.
    size_t from = start;
    if (text_[from] == '+')
        ++from;
    float v = 0;
    const auto [end, ec] = std::from_chars(text_.data() + from, text_.data() + p, v);
    // Values outside float's range, such as 1e99, fail here, as does a conversion that stops
    // before the end of the stretch.
    if (ec != std::errc() || end != text_.data() + p)
        return false;
    value = v;
    pos_ = p;
    return true;
}

} // namespace orv3d
