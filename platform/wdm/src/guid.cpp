// Interface class identifiers parsed from their braced text and written back in small letters.
#include "platform/wdm/guid.h"

#include <cstdio>

namespace platform::wdm {

// Converts between braced identifier text and sixteen bytes kept in the order the digits are
// written, so a text starting with {0a gives bytes[0] = 0x0a. Parsing takes either letter case and
// answers malformed text with nullopt.
std::optional<Guid> parse_guid(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    Guid g;
    size_t n = 0;
    for (size_t i = 1; i + 1 < text.size();) {
        if (text[i] == '-') {
            if (i != 9 && i != 14 && i != 19 && i != 24)
                return std::nullopt;
            ++i;
            continue;
        }
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        // Without hyphens the 36 inner characters would form 18 pairs, so the limit on n rejects
        // such text before a seventeenth byte is written.
        if (hi < 0 || lo < 0 || n >= 16)
            return std::nullopt;
        g.bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
        i += 2;
    }
    if (n != 16)
        return std::nullopt;
    return g;
}

std::string guid_text(const Guid& g) {
    // 32 digits, four hyphens and two braces make 38 characters, plus the terminating zero.
    char out[39];
    const auto& b = g.bytes;
    std::snprintf(out, sizeof out,
                  "{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

} // namespace platform::wdm
