// libtiff's error and warning handlers in front of the ones it had: a tag lookup's "unknown tag"
// and the legacy Deflate code's warning are dropped, everything else is handed on.
#include "platform/tiff_messages.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <tiffio.h>

namespace platform {

namespace {

TIFFErrorHandler g_before = nullptr;
TIFFErrorHandler g_warning_before = nullptr;

bool tag_lookup(const char* module, const char* format) {
    static constexpr char kUnknownTag[] = "Internal error, unknown tag";
    return module != nullptr && format != nullptr && std::strcmp(module, "TIFFFieldWithTag") == 0 &&
           std::strncmp(format, kUnknownTag, sizeof kUnknownTag - 1) == 0;
}

void on_error(const char* module, const char* format, va_list arguments) {
    if (!tag_lookup(module, format) && g_before != nullptr)
        g_before(module, format, arguments);
}

bool legacy_deflate(const char* format) {
    static constexpr char kLegacy[] = "Creating TIFF with legacy Deflate codec identifier";
    return format != nullptr && std::strncmp(format, kLegacy, sizeof kLegacy - 1) == 0;
}

void on_warning(const char* module, const char* format, va_list arguments) {
    if (!legacy_deflate(format) && g_warning_before != nullptr)
        g_warning_before(module, format, arguments);
}

} // namespace

void quiet_tiff_legacy_deflate_warning() {
    static std::once_flag installed;
    std::call_once(installed, [] { g_warning_before = TIFFSetWarningHandler(on_warning); });
}

void quiet_tiff_tag_lookups() {
    static std::once_flag installed;
    std::call_once(installed, [] { g_before = TIFFSetErrorHandler(on_error); });
}

} // namespace platform
