#pragma once
// What the GigE driver reads from its configuration: the keys of the configuration string, and
// the two kinds of configuration file a connection may name (a ".pvcfg" configuration saved by
// the driver, and a ".txt" list of feature values).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv3d::core::driver {

struct ConnectOptions {
    std::string mac;
    std::string ip;
    std::string configfile;
    int32_t linkrecover = 1;
    int32_t requesttimeout = 5000;
    int32_t resetonidle = 1000;
    int32_t heartbeattimeout = 5000;
    uint64_t tstimeout = 0;
};

// Walks the configuration string's tokens; a key given twice takes its last value. Throws
// orv3d::Error -18 "<key>: value out of range" for a decimal key without digits or outside int32,
// and -50 "Cannot convert to int: %s" for a "tstimeout" that does not start with a number.
ConnectOptions ReadConnectOptions(const std::string& config);

// The text after the path's last '.', the whole path without one.
std::string FileExtension(const std::string& path);

// A configuration file is read whole; one larger than this is none.
inline constexpr size_t kMaxConfigurationFileBytes = size_t{16} << 20;

// Says on the standard error stream why the configuration file `path` is not used:
// "Error reading file "PATH": WHY".
void TellConfigurationNotUsed(const std::string& path, const std::string& why);

// The MAC address a saved configuration names: from the first line on which "<mac>" begins after
// the line's first character and 17 characters follow it. A file that cannot be opened, or is no
// regular file (a FIFO or a folder, refused without waiting), is reported on the standard error
// stream as "Error opening file" with its path and the reason ("not a regular file" for a FIFO)
// and gives none; so is a file too large to be one, and one without such a line (random bytes),
// with "Error reading file".
std::optional<std::string> MacFromConfigurationFile(const std::string& path);

inline constexpr size_t kMaxParameterPairs = 100;

struct ParameterList {
    std::string ip, mac;
    bool apply = false; // an IP_ADDRESS or MAC_ADDRESS word was seen
    std::vector<std::pair<std::string, std::string>> pairs;
};

// A list of whitespace-separated words of up to 63 characters: "#" starts a comment to the line's
// end, IP_ADDRESS and MAC_ADDRESS take the next word as the address, any other word without ':'
// is a feature name and the next word its value. Reading stops at a longer word and after 100
// pairs. A file that cannot be read gives an empty list, reported as by MacFromConfigurationFile;
// a list without IP_ADDRESS or MAC_ADDRESS, which is not applied, is reported as well.
ParameterList ReadParameterList(const std::string& path);

} // namespace orv3d::core::driver
