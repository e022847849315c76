// Reading the configuration text: a key's value by its exact key at a token start, walking the
// tokens one by one, and the integer conversions with their error codes.
#include "drivers/config_string.h"

#include <boost/lexical_cast.hpp>
#include <locale>
#include <sstream>

#include "acquire/error.h"

namespace orv3d::driver {

// The first hit of "key=" decides: it must stand at position 0 or right after a '|'. A hit inside
// a longer key raises the error without trying further on, so text with several keys sharing an
// ending depends on their order.
std::string ConfigString::get(std::string_view text, std::string_view key) {
    const std::string pattern = std::string(key) + "=";
    const size_t at = text.find(pattern);
    if (at == std::string_view::npos || (at != 0 && text[at - 1] != '|'))
        throw Error(-50, "Key not found: %s", std::string(key).c_str());
    const size_t start = at + pattern.size();
    const size_t end = text.find('|', start);
    // When no bar follows, npos as the count takes the rest of the text.
    return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

int32_t ConfigString::getInt(std::string_view text, std::string_view key) {
    return toInt(get(text, key));
}

std::string ConfigString::keyAt(std::string_view text, size_t cursor) {
    const size_t end = text.find_first_of("=|", cursor);
    return std::string(text.substr(cursor, end == std::string_view::npos ? end : end - cursor));
}

std::string ConfigString::valueAt(std::string_view text, size_t cursor) {
    const size_t bar = text.find('|', cursor);
    const size_t eq = text.find('=', cursor);
    // An '=' beyond the next bar belongs to a later token, so for "ntaps|x=1" at cursor 0 the bar
    // (5) comes before the '=' (7) and the value is empty.
    if (eq == std::string_view::npos || (bar != std::string_view::npos && bar < eq))
        return std::string();
    const size_t start = eq + 1;
    return std::string(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
}

int32_t ConfigString::intAt(std::string_view text, size_t cursor) {
    return toInt(valueAt(text, cursor));
}

// The last token, with or without a closing bar, leads to text.size(), which ends a loop that runs
// while cursor < text.size().
size_t ConfigString::next(std::string_view text, size_t cursor) {
    const size_t bar = text.find('|', cursor);
    return bar == std::string_view::npos ? text.size() : bar + 1;
}

int32_t ConfigString::toInt(const std::string& value) {
    std::istringstream in(value);
    // The classic locale keeps a global locale's digit grouping from changing what is read.
    in.imbue(std::locale::classic());
    int32_t number = 0;
    // Extraction skips leading white space and stops at the first character that cannot continue
    // the number. It fails when there are no digits or the number does not fit int32.
    if (!(in >> number))
        throw Error(-50, "Cannot convert to int: %s", value.c_str());
    return number;
}

std::optional<int32_t> ConfigString::toIntStrict(std::string_view value) {
    // The conversion refuses white space, trailing characters and values outside int32.
    if (value.empty() || value.front() == ' ' || value.back() == ' ')
        return std::nullopt;
    int32_t number = 0;
    // Failure comes back as nullopt, not as an exception, so the caller chooses the error to
    // raise.
    if (!boost::conversion::try_lexical_convert(value.data(), value.size(), number))
        return std::nullopt;
    return number;
}

} // namespace orv3d::driver
