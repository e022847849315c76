// Values as text: formatting, and parsing text into a value of the property's type.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "camera/status_texts.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace st = camera::status;

namespace {

constexpr int kScratchSize = 256;

bool format_value(const VZValue* v, std::string& out) {
    char buf[96];
    switch (v->type) {
    case VZ_INT:
        std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(v->value.i));
        break;
    case VZ_FLOAT: {
        // Fixed-point with four decimals, independent of the process locale.
        const auto r = std::to_chars(buf, buf + sizeof buf - 1, static_cast<double>(v->value.f),
                                     std::chars_format::fixed, 4);
        *r.ptr = '\0';
        break;
    }
    case VZ_BOOL:
        std::snprintf(buf, sizeof buf, "%s", v->value.i ? "1" : "0");
        break;
    case VZ_MODE:
        std::snprintf(buf, sizeof buf, "#%ld", static_cast<long>(v->value.i));
        break;
    case VZ_REGISTER: {
        const int digits = v->len > 0 ? 2 * v->len : 0;
        std::snprintf(buf, sizeof buf, "0x%0*x", digits, v->value.ui);
        break;
    }
    case VZ_STRING: {
        const char* text = static_cast<const char*>(v->value.p);
        if (!text)
            text = "";
        // A register String need not hold a zero byte: it ends at its byte length.
        out.assign(text,
                   v->len > 0 ? strnlen(text, static_cast<size_t>(v->len)) : std::strlen(text));
        return true;
    }
    case VZ_BUFFER:
        std::snprintf(buf, sizeof buf, "[ Buffer : $%lx:%d ]",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(v->value.p)), v->len);
        break;
    case VZ_COMMAND:
        std::snprintf(buf, sizeof buf, "[ Command : %s ]", v->value.i ? "BUSY" : "DONE");
        break;
    case VZ_EVENT:
        std::snprintf(buf, sizeof buf, "Event[%ld]", static_cast<long>(v->value.i));
        break;
    case VZ_UINT:
        std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(v->value.ui));
        break;
    default:
        return false;
    }
    out = buf;
    return true;
}

// The first of "0x%lx", "%ld" (or "%lu"), "#%ld" (or "#%lu") that converts one number.
bool parse_integer(const char* text, bool is_unsigned, uint32_t& out) {
    unsigned long u = 0;
    long l = 0;
    if (std::sscanf(text, "0x%lx", &u) == 1) {
        out = static_cast<uint32_t>(u);
        return true;
    }
    if (is_unsigned) {
        if (std::sscanf(text, "%lu", &u) == 1 || std::sscanf(text, "#%lu", &u) == 1) {
            out = static_cast<uint32_t>(u);
            return true;
        }
        return false;
    }
    if (std::sscanf(text, "%ld", &l) == 1 || std::sscanf(text, "#%ld", &l) == 1) {
        out = static_cast<uint32_t>(l);
        return true;
    }
    return false;
}

// A float as "%f" reads it (leading blanks, optional sign, trailing text ignored), without
// depending on the process locale.
bool parse_float(const char* text, float& out) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' ||
           *text == '\v')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    float f = 0;
    const auto r = std::from_chars(text, text + std::strlen(text), f, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument || r.ptr == text)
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

VZ_C_API StatusCode vzValue_ToString(const VZValue* value, char* buffer, int size) {
    std::string text;
    if (!value || !format_value(value, text))
        return st::kTypeMismatch;
    if (!buffer || size <= 0)
        return st::kSizeMismatch;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 0;
}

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

VZ_C_API const char* vzGetErrorString(int code) {
    return camera::status_text(code);
}
