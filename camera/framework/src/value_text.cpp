// Values as text: the part of the interface that needs no property tree, so that the camera
// wrappers can carry it too.
#include "camera/device_access.h"
#include "camera/status_codes.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace st = camera::status;

namespace {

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
