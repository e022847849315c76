// Locale-free number parsing and formatting through from_chars and to_chars: integers in any base
// with a 0x prefix, doubles that read back exactly, fixed and general texts.
#include "platform/numbers.h"

#include <charconv>
#include <cmath>

namespace platform {
namespace {

// Converts between texts and numbers, with nothing depending on the locale. Each parser deals with
// a leading plus itself, since from_chars takes none, and succeeds only if the whole text is used
// up: "12x", " 12" and "" give nothing. The integer parsers share the prefix step, which acts only
// for base 0, where "0x1F" is read as 31 and "010" as decimal 10, not octal.
std::string_view strip_base_prefix(std::string_view text, int& base) {
    if (base == 0) {
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            return text.substr(2);
        }
        base = 10;
    }
    return text;
}

template <class T>
std::optional<T> parse_whole(std::string_view text, int base) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The largest fixed text of a double runs to over 300 digits: the buffer grows to fit.
std::string format_with(double value, std::chars_format format, int precision) {
    // Grows 32, 128, 512 and so on: 1e300 with 6 decimals needs 308 characters and fits at 512.
    // After a failed try with 131072 bytes the result is an empty string.
    std::string text(32, '\0');
    for (;;) {
        const auto [end, ec] =
            std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
        if (ec == std::errc()) {
            text.resize(static_cast<size_t>(end - text.data()));
            return text;
        }
        if (ec != std::errc::value_too_large || text.size() > 65536)
            return std::string();
        text.resize(text.size() * 4);
    }
}

} // namespace

// The sign comes off before the prefix, so "-0x10" gives -16, and the magnitude is parsed unsigned
// so that the lowest int64_t fits.
std::optional<int64_t> parse_integer(std::string_view text, int base) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        return std::nullopt;
    text = strip_base_prefix(text, base);
    const auto magnitude = parse_whole<uint64_t>(text, base);
    if (!magnitude)
        return std::nullopt;
    constexpr uint64_t kMaxPositive = static_cast<uint64_t>(INT64_MAX);
    if (negative) {
        // The negative side reaches one further than the positive: 9223372036854775808 is accepted
        // only with a minus.
        if (*magnitude > kMaxPositive + 1)
            return std::nullopt;
        // Negating in unsigned arithmetic avoids signed overflow for that lowest value.
        return static_cast<int64_t>(0 - *magnitude);
    }
    if (*magnitude > kMaxPositive)
        return std::nullopt;
    return static_cast<int64_t>(*magnitude);
}

std::optional<uint64_t> parse_unsigned(std::string_view text, int base) {
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    text = strip_base_prefix(text, base);
    if (!text.empty() && text[0] == '-')
        return std::nullopt;
    return parse_whole<uint64_t>(text, base);
}

// "inf" and "nan" are accepted, so a caller that needs a finite number must check; "1e999" is out
// of range and gives nothing.
std::optional<double> parse_double(std::string_view text) {
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string format_double(double value) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

// Not routed through format_double: 0.1f widened to double would print as 0.10000000149011612
// instead of 0.1.
std::string format_float(float value) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string format_fixed(double value, int decimals) {
    return format_with(value, std::chars_format::fixed, decimals < 0 ? 6 : decimals);
}

// Precision counts significant digits, not decimals: 1234.5678 with 6 gives "1234.57". A negative
// one means 6.
std::string format_general(double value, int precision) {
    return format_with(value, std::chars_format::general, precision < 0 ? 6 : precision);
}

} // namespace platform
