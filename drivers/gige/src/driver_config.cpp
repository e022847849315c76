// The connection keys of the configuration string, and the configuration files read from regular
// files only: the MAC address a saved configuration names and the feature value lists.
#include "driver_config.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "acquire/error.h"
#include "drivers/config_string.h"
#include "platform/regular_file.h"

namespace orv3d::core::driver {

namespace {

// A decimal value by the standard base-10 conversion, within int32.
int32_t Decimal(const std::string& key, const std::string& value) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        throw orv3d::Error(-18, "%s: value out of range", key.c_str());
    return static_cast<int32_t>(v);
}

} // namespace

ConnectOptions ReadConnectOptions(const std::string& config) {
    using orv3d::driver::ConfigString;
    ConnectOptions o;
    for (size_t at = 0; at < config.size(); at = ConfigString::next(config, at)) {
        const std::string key = ConfigString::keyAt(config, at);
        const std::string value = ConfigString::valueAt(config, at);
        if (key == "mac")
            o.mac = value;
        else if (key == "ip")
            o.ip = value;
        else if (key == "configfile")
            o.configfile = value;
        else if (key == "linkrecover")
            o.linkrecover = std::atoi(value.c_str());
        else if (key == "requesttimeout")
            o.requesttimeout = Decimal(key, value);
        else if (key == "resetonidle")
            o.resetonidle = Decimal(key, value);
        else if (key == "heartbeattimeout")
            o.heartbeattimeout = Decimal(key, value);
        else if (key == "tstimeout")
            o.tstimeout =
                static_cast<uint64_t>(static_cast<int64_t>(ConfigString::intAt(config, at)));
        else if (key == "browserwnd")
            (void)std::atoi(value.c_str()); // read, and without effect
    }
    return o;
}

std::string FileExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

namespace {

// The whole regular file `path`, or nothing with "Error opening file", the path and the reason
// on the standard error stream (a FIFO or a folder is refused without waiting, "not a regular
// file" for the FIFO; a file far larger than a configuration is not read whole).
std::optional<std::string> ReadConfigurationFile(const std::string& path) {
    std::optional<std::string> text = platform::read_regular_file(path, kMaxConfigurationFileBytes);
    if (!text && errno == EFBIG)
        TellConfigurationNotUsed(path, "larger than a configuration file (" +
                                           std::to_string(kMaxConfigurationFileBytes >> 20) +
                                           " MiB)");
    else if (!text)
        std::cerr << "Error opening file \"" << path
                  << "\": " << platform::read_failure_reason(errno) << std::endl;
    return text;
}

} // namespace

void TellConfigurationNotUsed(const std::string& path, const std::string& why) {
    std::cerr << "Error reading file \"" << path << "\": " << why << std::endl;
}

std::optional<std::string> MacFromConfigurationFile(const std::string& path) {
    const std::optional<std::string> text = ReadConfigurationFile(path);
    if (!text)
        return std::nullopt;
    std::istringstream in(*text);
    static constexpr size_t kPiece = 199; // a 200-byte line buffer holds 199 characters
    static constexpr size_t kMacLength = 17;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A longer line is read in pieces, each searched on its own.
        for (size_t from = 0; from < line.size() || from == 0; from += kPiece) {
            const std::string piece = line.substr(from, kPiece);
            const size_t tag = piece.find("<mac>", 1);
            if (tag != std::string::npos && piece.size() - (tag + 5) >= kMacLength)
                return piece.substr(tag + 5, kMacLength);
            if (line.empty())
                break;
        }
    }
    TellConfigurationNotUsed(path, "no saved configuration (no line names a camera's <mac>): "
                                   "nothing restored");
    return std::nullopt;
}

ParameterList ReadParameterList(const std::string& path) {
    ParameterList list;
    const std::optional<std::string> file = ReadConfigurationFile(path);
    if (!file)
        return list;
    const std::string& text = *file;
    enum class Next { word, ip, mac, value } next = Next::word;
    std::string name;
    size_t at = 0;
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (at < text.size() && list.pairs.size() < kMaxParameterPairs) {
        while (at < text.size() && space(text[at]))
            ++at;
        if (at >= text.size())
            break;
        const size_t start = at;
        while (at < text.size() && !space(text[at]))
            ++at;
        if (at - start > 63)
            break; // a longer word ends the reading
        const std::string word = text.substr(start, at - start);
        switch (next) {
        case Next::ip:
            list.ip = word;
            next = Next::word;
            continue;
        case Next::mac:
            list.mac = word;
            next = Next::word;
            continue;
        case Next::value:
            list.pairs.emplace_back(name, word);
            next = Next::word;
            continue;
        case Next::word:
            break;
        }
        if (word.find('#') != std::string::npos) {
            at = text.find('\n', at);
            if (at == std::string::npos)
                break;
        } else if (word.find("IP_ADDRESS") != std::string::npos) {
            list.apply = true;
            next = Next::ip;
        } else if (word.find("MAC_ADDRESS") != std::string::npos) {
            list.apply = true;
            next = Next::mac;
        } else if (word.find(':') == std::string::npos) {
            name = word;
            next = Next::value;
        }
    }
    if (!list.apply)
        TellConfigurationNotUsed(path, "no IP_ADDRESS or MAC_ADDRESS word: no value applied");
    return list;
}

} // namespace orv3d::core::driver
