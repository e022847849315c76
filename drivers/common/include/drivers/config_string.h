#pragma once
// The configuration text that a driver's init and reconfig receive: tokens key=value separated by
// '|'. Keys are compared exactly; values are taken as they stand; there is no quoting.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv3d::driver {

struct ConfigString {
    // The value of the first token whose text starts with key + "=" at the start of the text or
    // right after a '|'; only the first occurrence of key + "=" is looked at. Throws
    // orv3d::Error -50 "Key not found: %s".
    static std::string get(std::string_view text, std::string_view key);
    // get, read as a decimal int32 the way stream extraction reads it (leading white space,
    // sign, digits; the rest ignored). Throws -50 "Cannot convert to int: %s".
    static int32_t getInt(std::string_view text, std::string_view key);

    // Walking the tokens: the key and value of the token starting at `cursor`, and the start of
    // the next token (the text's size at the end).
    static std::string keyAt(std::string_view text, size_t cursor);
    static std::string valueAt(std::string_view text, size_t cursor);
    static int32_t intAt(std::string_view text, size_t cursor);
    static size_t next(std::string_view text, size_t cursor);

    // Decimal extraction of a value text; throws -50 "Cannot convert to int: %s".
    static int32_t toInt(const std::string& value);
    // Strict conversion: an optional sign and one or more digits, nothing else, within int32.
    static std::optional<int32_t> toIntStrict(std::string_view value);
};

} // namespace orv3d::driver
