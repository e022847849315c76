// The library's files on disk: every file it writes goes to a temporary file beside the target
// and is renamed over it (the old file stays whole when anything fails), every file it reads must
// be a regular file (a FIFO or a folder is refused without blocking). After a failure errno holds
// the system's reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace vzc::files {

// Whether a file can be made at `path`: what is there already is a regular file the caller may
// write, and its folder takes new files. OPEN_FILE_FAILED (errno set) when not, else 0.
uint32_t check_target(const char* path);

// Stores `bytes` as the file `path`: OPEN_FILE_FAILED when the file cannot be made where it
// belongs, `write_failed` when its bytes cannot be stored (a full disk), else 0.
uint32_t save(const char* path, std::string_view bytes, uint32_t write_failed);

// Opens the regular file `path` for reading in binary mode; null with errno set when it is not
// one or cannot be opened.
std::FILE* open_input(const char* path);

} // namespace vzc::files
