// A settings file's text, or the reason it is refused: no regular file, unreadable, too large, or
// a byte that is no text.
#include "platform/settings_text.h"

#include "platform/regular_file.h"

#include <cerrno>
#include <cstdio>

namespace platform {

std::optional<std::string> read_settings_text(const std::filesystem::path& file, size_t max_bytes,
                                              std::string& problem) {
    std::optional<std::string> text = read_regular_file(file, max_bytes);
    if (!text) {
        const int err = errno;
        if (err == ENOENT)
            return std::string();
        problem = file.string() + ": " +
                  (err == EFBIG ? "larger than " + std::to_string(max_bytes) + " bytes"
                                : read_failure_reason(err));
        return std::nullopt;
    }
    int line = 1;
    for (const char c : *text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            ++line;
        else if ((byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7F) {
            char reason[64];
            std::snprintf(reason, sizeof reason, "not a text file (byte 0x%02X)", byte);
            problem = file.string() + " line " + std::to_string(line) + ": " + reason;
            return std::nullopt;
        }
    }
    return text;
}

} // namespace platform
