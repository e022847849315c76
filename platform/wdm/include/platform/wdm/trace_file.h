#pragma once
// Log files of the USB2 line: created anew (an existing file is replaced) or appended to, never
// through a symbolic link, readable and writable by the owner only.
#include "platform/export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::wdm {

class VZ_EXPORT TraceFile {
public:
    // Creates the file and, when missing, its folder (owner only). is_open() tells the outcome.
    enum class Mode { Replace, Append };
    explicit TraceFile(const std::string& path, Mode mode = Mode::Replace);
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    bool write(const void* data, size_t length);

private:
    int fd_ = -1;
};

// `file` in the per-user state folder: $XDG_STATE_HOME/vz, else ~/.local/state/vz, else the
// bare name.
VZ_EXPORT std::string state_file_path(std::string_view file);

} // namespace platform::wdm
