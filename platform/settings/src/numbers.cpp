#include "platform/numbers.h"

#include <charconv>
#include <cmath>

namespace platform {
namespace {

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

} // namespace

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
        if (*magnitude > kMaxPositive + 1)
            return std::nullopt;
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

std::string format_float(float value) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

} // namespace platform
