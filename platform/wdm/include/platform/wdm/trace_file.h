#pragma once
// The driver's log file: created anew (an existing file is replaced), never through a symbolic
// link, readable and writable by the owner only.
#include "platform/export.h"

#include <cstddef>
#include <string>

namespace platform::wdm {

class VZ_EXPORT TraceFile {
public:
    // Creates the file and, when missing, its folder (owner only). is_open() tells the outcome.
    explicit TraceFile(const std::string& path);
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    bool write(const void* data, size_t length);

private:
    int fd_ = -1;
};

} // namespace platform::wdm
