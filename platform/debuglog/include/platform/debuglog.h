#pragma once
// The one sink for diagnostics, in place of the debugger output. Diagnostics never change a
// result: writing them cannot fail and nothing reads them back.
//
// Lines go to standard error when the environment variable VZ_DEBUG_LOG is set to anything but
// "0" or empty; otherwise they are dropped, as debugger output is when no debugger listens.
#include "platform/export.h"

#include <functional>
#include <string_view>

namespace platform {

VZ_EXPORT void debug_output(std::string_view text);
VZ_EXPORT void debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

VZ_EXPORT bool debug_log_enabled();

// Redirects every diagnostic to `sink` (always enabled while set); an empty sink restores the
// default. Meant for tests that check what a component reports.
using DebugSink = std::function<void(std::string_view)>;
VZ_EXPORT void set_debug_sink(DebugSink sink);

} // namespace platform
