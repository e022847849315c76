// The logger and the process's log sinks: lines handed to every sink with level, name and place,
// and unregistration that waits for a sink's call.
#include "vazi/logger.h"
#include "vazi/binary_format.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {
// Recursive, so a sink that logs from inside its own call re-enters on the same thread instead of
// deadlocking; other threads wait their turn. It also guards g_sinks.
std::recursive_mutex g_mutex; // held while sinks run
// Borrowed pointers, never null and without duplicates; sinks are called in the order they were
// registered.
std::vector<PvLogSink*> g_sinks;
} // namespace

PvLogSink::~PvLogSink() = default;

PvResult PvLogger::RegisterSink(PvLogSink* sink) {
    if (sink == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    std::lock_guard lock(g_mutex);
    // Registering a sink twice succeeds but keeps one entry, so one UnregisterSink removes it.
    if (std::find(g_sinks.begin(), g_sinks.end(), sink) == g_sinks.end())
        g_sinks.push_back(sink);
    return {};
}

PvResult PvLogger::UnregisterSink(PvLogSink* sink) {
    // Log keeps this lock for its whole loop, so once it is taken here no other thread is still
    // inside the sink.
    std::lock_guard lock(g_mutex);
    auto it = std::find(g_sinks.begin(), g_sinks.end(), sink);
    if (it == g_sinks.end())
        return {PvResult::Code::NOT_FOUND, "the sink is not registered"};
    g_sinks.erase(it);
    return {};
}

PvString PvLogger::GetLevelName(PvLogLevel level) {
    switch (level) {
    case PvLogLevelDebug:
        return "Debug";
    case PvLogLevelInfo:
        return "Info";
    case PvLogLevelWarning:
        return "Warning";
    // Any value other than the three above is also named Error.
    default:
        return "Error";
    }
}

void PvLogger::Log(PvLogLevel level, const char* file, int line, const char* function,
                   const PvString& text) const {
    std::lock_guard lock(g_mutex);
    // Checked before the place is built, so a line nobody listens to costs no formatting.
    if (g_sinks.empty())
        return;
    const std::string where = std::string(file != nullptr ? file : "") + "(" +
                              std::to_string(line) + ") " + (function != nullptr ? function : "");
    for (PvLogSink* sink : g_sinks)
        sink->Log(level, where, name_, text);
}

void PvLogger::LogDebug(const char* file, int line, const char* function,
                        const PvString& text) const {
    Log(PvLogLevelDebug, file, line, function, text);
}
void PvLogger::LogInfo(const char* file, int line, const char* function,
                       const PvString& text) const {
    Log(PvLogLevelInfo, file, line, function, text);
}
void PvLogger::LogWarning(const char* file, int line, const char* function,
                          const PvString& text) const {
    Log(PvLogLevelWarning, file, line, function, text);
}
void PvLogger::LogError(const char* file, int line, const char* function,
                        const PvString& text) const {
    Log(PvLogLevelError, file, line, function, text);
}

// Hex dump of 16 bytes a row, the prefix repeated on each: 18 bytes give rows 0000 and 0010. Null
// bytes or a zero count give an empty string.
PvString PvBinaryFormat::Format(const std::uint8_t* bytes, std::size_t count,
                                const PvString& prefix) {
    std::string out;
    if (bytes == nullptr)
        return out;
    char cell[8];
    for (std::size_t row = 0; row < count; row += 16) {
        if (row != 0)
            out += "\r\n";
        // The mask keeps the offset to four digits, so the text and its terminator take 7 of the
        // cell's 8 bytes; offsets start again at 0000 after 65536 bytes.
        std::snprintf(cell, sizeof cell, "%04zX: ", row & 0xFFFF);
        out += prefix.str() + cell;
        std::string text;
        // Runs to 16 even on a short last row: each missing byte adds three blanks, the width of
        // "%02X ", so the text column stays aligned.
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < count) {
                std::snprintf(cell, sizeof cell, "%02X ", bytes[i]);
                out += cell;
                // Printable ASCII is shown as is, the rest as a dot: 0x41 gives A, 0x0A a dot.
                text += bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<char>(bytes[i]) : '.';
            } else {
                out += "   ";
            }
        }
        out += " " + text;
    }
    return out;
}
