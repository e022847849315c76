#pragma once
// Saving over a file without ever losing it: the bytes go to a temporary file in the same folder,
// are flushed to disk, and the temporary file is renamed over the target. A failure leaves the
// old file as it was and throws std::system_error naming the path.
#include <filesystem>
#include <string_view>

namespace platform {

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace platform
