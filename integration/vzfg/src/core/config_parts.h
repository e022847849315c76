#pragma once
// The configuration text of the Euresys, DALSA and Trellane back ends: a path, then parts after
// '|'. The path is the text before the first '|'. The middle part is the text between the first
// and the second '|', present only when both exist and it is not empty. The last part is the text
// after the last '|', present whenever the text has a '|'.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vzfg {

struct ConfigParts {
    std::string path;
    std::optional<std::string> middle;
    std::optional<std::string> last;

    static ConfigParts Read(std::string_view text);
};

// A part as a number: decimal, an optional sign, the whole text, within int32; nothing otherwise.
std::optional<int32_t> PartNumber(std::string_view part);

// The configuration file: `path`, or when it is empty the file the operator picks in the
// open-file dialog titled "Select the Configuration File" with the filter `filter_text`
// (`pattern`). Throws Failure "no config file" when the dialog is cancelled.
std::string ConfigurationFile(const std::string& path, const char* filter_text,
                              const char* pattern);

} // namespace vzfg
