// The configuration text split into path, middle and last parts, decimal part numbers, and the
// configuration file asked for with the family's filter when the path is empty.
#include "config_parts.h"

#include "backend.h"
#include "drivers/file_chooser.h"
#include "platform/numbers.h"

namespace vzfg {

ConfigParts ConfigParts::Read(std::string_view text) {
    ConfigParts parts;
    const size_t first = text.find('|');
    parts.path = std::string(text.substr(0, first));
    if (first == std::string_view::npos)
        return parts;
    const size_t second = text.find('|', first + 1);
    if (second != std::string_view::npos && second > first + 1)
        parts.middle = std::string(text.substr(first + 1, second - first - 1));
    parts.last = std::string(text.substr(text.rfind('|') + 1));
    return parts;
}

std::optional<int32_t> PartNumber(std::string_view part) {
    const auto n = platform::parse_integer(part);
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(*n);
}

std::string ConfigurationFile(const std::string& path, const char* filter_text,
                              const char* pattern) {
    if (!path.empty())
        return path;
    orv3d::driver::OpenFileRequest request;
    request.title = "Select the Configuration File";
    request.filters = {{filter_text, pattern}};
    request.file_must_exist = true;
    request.path_must_exist = true;
    request.keep_current_folder = true;
    const auto chosen = orv3d::driver::ChooseOneFile(request);
    if (!chosen)
        throw Failure("no config file");
    return *chosen;
}

} // namespace vzfg
