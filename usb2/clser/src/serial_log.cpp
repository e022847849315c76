// The serial library's log file: its path from the user's settings or the state folder, opened
// for appending, each line written at once.
#include "serial_log.h"

#include "platform/settings.h"

#include <cstdarg>
#include <cstdio>

namespace clser {

std::string SerialLog::path() {
    const std::string fallback = platform::wdm::state_file_path("serlog.txt");
    try {
        return platform::SettingsStore::user("clsernorrelb3qy").get_text("Log", "Path", fallback);
    } catch (const std::exception&) {
        return fallback;
    }
}

SerialLog::SerialLog()
    : file_(std::make_unique<platform::wdm::TraceFile>(path(),
                                                       platform::wdm::TraceFile::Mode::Append)) {
    if (!file_->is_open())
        file_.reset();
}

void SerialLog::line(const char* format, ...) {
    if (!file_)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0)
        file_->write(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1));
}

} // namespace clser
