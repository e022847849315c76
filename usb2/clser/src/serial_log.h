#pragma once
// The library's log: lines appended and on the disk at once; silent when it could not be opened.
#include "platform/wdm/trace_file.h"

#include <memory>
#include <string>

namespace clser {

class SerialLog {
public:
    SerialLog();
    void line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static std::string path();

private:
    std::unique_ptr<platform::wdm::TraceFile> file_;
};

} // namespace clser
