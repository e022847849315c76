// The board configuration file: case-blind keys each followed by its value, numbers parsed
// locale-free, the file read from a regular file only or chosen when the configuration names none.
#include "drivers/bitflow_config.h"

#include <optional>
#include <sstream>
#include <stdexcept>
#include <strings.h>
#include <vector>

#include "drivers/file_chooser.h"
#include "platform/numbers.h"
#include "platform/regular_file.h"

namespace orv3d::driver {

namespace {

bool SameKey(const std::string& token, const char* key) {
    return token.size() == std::char_traits<char>::length(key) &&
           ::strcasecmp(token.c_str(), key) == 0;
}

int32_t Number(const std::string& value) {
    const auto n = platform::parse_integer(value);
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
        throw std::invalid_argument("Bad number in the config file: " + value);
    return static_cast<int32_t>(*n);
}

std::string ChooseConfigFile() {
    OpenFileRequest request;
    request.title = "Select the Bitflow Frame Grabber Configuration File";
    request.filters = {{"Bitflow Frame Grabber Config Files (*.txt)", "*.txt"},
                       {"All Files (*.*)", "*.*"}};
    request.buffer_chars = 256;
    request.keep_current_folder = true;
    auto path = ChooseOneFile(request);
    if (!path)
        throw std::invalid_argument("No configuration file selected");
    return *path;
}

} // namespace

void BitflowConfig::read() {
    if (path.empty())
        path = ChooseConfigFile();
    // Only a regular file: a FIFO or a folder in its place is refused at once.
    const std::optional<std::string> read = platform::read_regular_file(path);
    if (!read)
        throw std::invalid_argument("Unable to open config file");
    std::istringstream in(*read);
    std::string all, line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!first)
            all += '\n';
        all += line;
        first = false;
    }
    parse(all);
    text = std::move(all);
}

void BitflowConfig::parse(std::string_view config_text) {
    std::vector<std::string> tokens;
    std::string current;
    for (char c : config_text) {
        if (c == ' ' || c == ',' || c == '=' || c == '\n') {
            if (!current.empty())
                tokens.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        tokens.push_back(std::move(current));
    // A key that is the last token has no value and changes nothing.
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const std::string& value = tokens[i + 1];
        if (SameKey(tokens[i], "BoardNumber")) {
            board_number = Number(value);
            ++i;
        } else if (SameKey(tokens[i], "NumBuffers")) {
            buffers = Number(value);
            ++i;
        } else if (SameKey(tokens[i], "ErrorMode")) {
            if (SameKey(value, "Stop"))
                error_mode = kErrorModeStop;
            else if (SameKey(value, "Ignore"))
                error_mode = kErrorModeIgnore;
            ++i;
        }
    }
}

} // namespace orv3d::driver
