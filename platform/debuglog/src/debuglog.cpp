// The diagnostics sink: a test's sink when one is set, else standard error when VZ_DEBUG_LOG
// asks for it; lines of any length, written under one lock.
#include "platform/debuglog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {
namespace {

// A local static is built on first use, so diagnostics written while other files' globals are
// being constructed already find a working lock.
std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

// Callers hold sink_mutex for as long as they use the reference.
DebugSink& custom_sink() {
    static DebugSink sink;
    return sink;
}

// The variable is read once, at the first call that needs it; changing it later has no effect on
// the running process.
bool environment_enables() {
    static const bool enabled = [] {
        const char* v = std::getenv("VZ_DEBUG_LOG");
        return v != nullptr && *v != '\0' && std::string_view(v) != "0";
    }();
    return enabled;
}

} // namespace

bool debug_log_enabled() {
    std::lock_guard lock(sink_mutex());
    return custom_sink() || environment_enables();
}

void debug_output(std::string_view text) {
    std::lock_guard lock(sink_mutex());
    if (custom_sink()) {
        // The sink runs under the lock, which is not recursive, so a sink must not call back into
        // these functions.
        custom_sink()(text);
        return;
    }
    if (!environment_enables())
        return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stderr);
}

void debug_printf(const char* format, ...) {
    if (!debug_log_enabled())
        return;
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it gets a copy and the writing pass keeps
    // the original.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        // One byte more for the terminator, cut off again below: "port 3: timeout" needs 16 bytes
        // and ends as 15.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(n));
    }
    va_end(args);
    debug_output(text);
}

void set_debug_sink(DebugSink sink) {
    std::lock_guard lock(sink_mutex());
    custom_sink() = std::move(sink);
}

} // namespace platform
