#pragma once
// Locale-independent number texts: the same bytes whatever LC_NUMERIC says.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The whole text must be the number (an optional sign, digits; "0x" prefix for base 16 when
// `base` is 0); surrounding white space or trailing characters make it fail.
std::optional<int64_t> parse_integer(std::string_view text, int base = 10);
std::optional<uint64_t> parse_unsigned(std::string_view text, int base = 10);
std::optional<double> parse_double(std::string_view text);

// The shortest text that reads back as the same value.
std::string format_double(double value);
std::string format_float(float value);

// What printf's "%.*f" and "%.*g" write in the C locale: for numbers a person reads, with the
// digits a format asks for.
std::string format_fixed(double value, int decimals);
std::string format_general(double value, int precision = 6);

} // namespace platform
