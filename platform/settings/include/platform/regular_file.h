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
#include <system_error>

namespace platform {

// Opens `path` for reading in binary mode. nullptr with errno set when it cannot be opened, or
// when it is not a regular file (EISDIR for a directory, EINVAL for a FIFO, socket or device).
std::FILE* open_regular_file(const std::filesystem::path& path);

// The whole content of the regular file `path`; nothing, with errno set as above (EFBIG when it
// holds more than `max_bytes`), when it cannot be read.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             size_t max_bytes = static_cast<size_t>(-1));

// Opens the regular file `path` for appending ("ab"), creating it when it is missing. nullptr
// with errno set as above when it cannot be opened or is no regular file; a FIFO never blocks.
std::FILE* open_regular_file_for_append(const std::filesystem::path& path);

// Why the calls above failed with `err`, for a message: "not a regular file" for EINVAL, "too
// large" for EFBIG, the system's text otherwise.
std::string read_failure_reason(int err);
// The same texts as an error category, so that std::system_error(err, read_failure_category(),
// "cannot read " + path) says "cannot read PATH: not a regular file". Its codes compare equal to
// the generic ones.
const std::error_category& read_failure_category();

} // namespace platform
