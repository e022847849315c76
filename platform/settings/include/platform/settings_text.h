#pragma once
// The text of a settings file for a program that must start whatever the file holds: what is no
// regular file, cannot be read, is too large or is no text is refused with its reason, and the
// program then starts on its defaults.
// Safe on any thread.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The text of `file`: empty when the file is missing. Nothing when it is a folder, a FIFO or a
// device, cannot be read, holds more than `max_bytes` or holds control bytes other than tab, CR
// and LF; `problem` then says "<file>: <reason>" or "<file> line <n>: <reason>".
std::optional<std::string> read_settings_text(const std::filesystem::path& file, size_t max_bytes,
                                              std::string& problem);

} // namespace platform
