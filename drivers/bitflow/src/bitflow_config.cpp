/*
 * Turns the text of a board configuration file into a BitflowConfig. read() settles the path,
 * asking the operator when none is given, rebuilds the text with plain line feeds and passes it to
 * parse(), which walks it as a flat list of tokens and overwrites only the fields whose keys it
 * meets. An unusable choice, file or number ends in std::invalid_argument.
 */
#include "bitflow_config.h"

#include <fstream>
#include <stdexcept>
#include <strings.h>
#include <vector>

#include "drivers/config_string.h"
#include "drivers/file_chooser.h"

namespace orv3d::driver {

namespace {

bool SameKey(const std::string& token, const char* key) {
    // The lengths are compared as well because strcasecmp stops at a NUL byte, which a token from
    // a file can contain.
    return token.size() == std::char_traits<char>::length(key) &&
           ::strcasecmp(token.c_str(), key) == 0;
}

int32_t Number(const std::string& value) {
    const auto n = ConfigString::toIntStrict(value);
    if (!n)
        throw std::invalid_argument("Bad number in the config file: " + value);
    return *n;
}

} // namespace

std::string BitflowConfig::chooseFile() {
    OpenFileRequest request;
    request.title = "Select the Bitflow Frame Grabber Configuration File";
    request.filters = {{"Bitflow Frame Grabber Config Files (*.txt)", "*.txt"},
                       {"All Files (*.*)", "*.*"}};
    request.buffer_chars = 256;
    request.keep_current_folder = true;
    const OpenFileResult result = ChooseFile(request);
    const auto paths = SelectedPaths(result.selection);
    // A confirmed dialog can still come back without a path, and front() needs at least one.
    if (!result.confirmed || paths.empty())
        throw std::invalid_argument("No configuration file selected");
    return paths.front();
}

BitflowConfig BitflowConfig::read(const std::string& path) {
    BitflowConfig config;
    config.path = path.empty() ? chooseFile() : path;
    std::ifstream in(config.path, std::ios::binary);
    if (!in)
        throw std::invalid_argument("Unable to open config file");
    std::string text, line;
    bool first = true;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so the carriage return of a CRLF line is still there
        // and would otherwise stick to the last token.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!first)
            text += '\n';
        text += line;
        first = false;
    }
    // Parsing comes first because the next line moves the text away.
    config.parse(text);
    config.text = std::move(text);
    return config;
}

void BitflowConfig::parse(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '=' || c == '\n') {
            if (!current.empty())
                tokens.push_back(std::move(current));
            // The string was just moved from, so its content is unspecified until it is cleared.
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
            // Steps over the value, so that it is not taken for a key itself.
            ++i;
        } else if (SameKey(tokens[i], "NumBuffers")) {
            buffers = Number(value);
            ++i;
        } else if (SameKey(tokens[i], "ErrorMode")) {
            if (SameKey(value, "Stop"))
                error_mode = 0;
            else if (SameKey(value, "Ignore"))
                error_mode = 3;
            // Any other word, such as Halt, keeps the mode set so far but is still consumed.
            ++i;
        }
    }
}

} // namespace orv3d::driver
