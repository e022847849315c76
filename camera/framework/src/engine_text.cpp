// Property values as text: reading a property into text, and parsing text into a value of the
// property's type.
#include "camera/framework.h"
#include "camera/status_codes.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace st = camera::status;

namespace {

constexpr int kScratchSize = 256;

bool only_blanks(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' ||
           *text == '\v')
        ++text;
    return *text == 0;
}

// sscanf with one conversion that must take the whole text (trailing blanks aside): "5.5" is no
// integer and "5,5" or "5.5abc" no float, rather than 5 or 5.5 written without a word.
template <typename T>
bool scan_whole(const char* text, const char* format, T& out) {
    int used = 0;
    return std::sscanf(text, format, &out, &used) == 1 && only_blanks(text + used);
}

// The first of "0x%lx", "%ld" (or "%lu"), "#%ld" (or "#%lu") that converts one number, the
// number being the whole text.
bool parse_integer(const char* text, bool is_unsigned, uint32_t& out) {
    unsigned long u = 0;
    long l = 0;
    if (scan_whole(text, "0x%lx%n", u)) {
        out = static_cast<uint32_t>(u);
        return true;
    }
    if (is_unsigned) {
        if (scan_whole(text, "%lu%n", u) || scan_whole(text, "#%lu%n", u)) {
            out = static_cast<uint32_t>(u);
            return true;
        }
        return false;
    }
    if (scan_whole(text, "%ld%n", l) || scan_whole(text, "#%ld%n", l)) {
        out = static_cast<uint32_t>(l);
        return true;
    }
    return false;
}

// A float as "%f" reads it (leading blanks, optional sign), without depending on the process
// locale; text left after the number is refused.
bool parse_float(const char* text, float& out) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' ||
           *text == '\v')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    float f = 0;
    const auto r = std::from_chars(text, text + std::strlen(text), f, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument || r.ptr == text || !only_blanks(r.ptr))
        return false;
    out = negative ? -f : f;
    return true;
}

bool all_digits(const char* text) {
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

} // namespace

VZ_C_API StatusCode vzDevice_GetProperty_String(int port, PropertyToken token, char* buffer,
                                                int size) {
    char scratch[kScratchSize + 1] = {};
    VZValue v{};
    v.value.p = scratch;
    v.len = kScratchSize;
    const StatusCode s = vzDevice_GetProperty(port, token, &v);
    if (s < 0)
        return s;
    if (vzValue_ToString(&v, buffer, size) < 0)
        return st::kTypeMismatch;
    return s;
}

VZ_C_API StatusCode vzDevice_SetProperty_String(int port, PropertyToken token, const char* text) {
    if (!camera::device_record(port))
        return st::kGenericFailure;
    const PropertyRecord* r = getProperty_ByToken(token);
    if (!r)
        return st::kUnknownProperty;
    if (!text)
        return st::kTypeMismatch;
    // An Array node parses its element's type.
    PropertyToken node = token;
    const PropertyRecord* parse = r;
    if (r->type == VZ_ARRAY) {
        const PropertyToken base = token & 0xF0000FFF;
        const PropertyToken count = property_select(base, 0);
        node = count ? property_select(base, count) : 0;
        parse = node ? getProperty_ByToken(node) : nullptr;
        if (!parse)
            return st::kUnknownProperty;
    }
    VZValue v{};
    bool parsed = false;
    switch (parse->type) {
    case VZ_INT:
    case VZ_BOOL:
    case VZ_REGISTER:
    case VZ_COMMAND:
        parsed = parse_integer(text, false, v.value.ui);
        break;
    case VZ_FLOAT:
        parsed = parse_float(text, v.value.f);
        break;
    case VZ_MODE:
        if (std::strchr(text, '#') || all_digits(text)) {
            parsed = parse_integer(text, false, v.value.ui);
        } else {
            for (PropertyToken c = property_select(node, 0); c; c = property_select(node, c)) {
                const PropertyRecord* item = getProperty_ByToken(c);
                if (std::strcmp(item->name, text) == 0) {
                    v.value.i = item->a.i;
                    parsed = true;
                    break;
                }
            }
        }
        break;
    case VZ_STRING:
        if (parse->access == VZ_ACCESS_REGISTER && std::strlen(text) >= parse->a.reg.length)
            return st::kSizeMismatch;
        v.value.p = const_cast<char*>(text);
        parsed = true;
        break;
    case VZ_UINT:
        if (!camera::register_link().extended_engine)
            return st::kHandlerMissing;
        parsed = parse_integer(text, true, v.value.ui);
        break;
    default:
        return st::kHandlerMissing;
    }
    // Text that does not parse leaves the type at 0, which the write refuses as a mismatch.
    v.type = parsed ? r->type : VZ_INVALID;
    return vzDevice_SetProperty(port, token, &v);
}
