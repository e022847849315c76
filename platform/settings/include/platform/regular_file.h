#pragma once
// Input files a program reads must be regular files: a directory reads as an empty file, and a
// FIFO or a device can block the reader for ever. These refuse anything else before a byte is
// read, and never block on the open.
// Safe on any thread.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Opens `path` for reading in binary mode. nullptr with errno set when it cannot be opened, or
// when it is not a regular file (EISDIR for a directory, EINVAL for a FIFO, socket or device).
std::FILE* open_regular_file(const std::filesystem::path& path);

// The whole content of the regular file `path`; nothing, with errno set as above (EFBIG when it
// holds more than `max_bytes`), when it cannot be read.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             size_t max_bytes = static_cast<size_t>(-1));

} // namespace platform
