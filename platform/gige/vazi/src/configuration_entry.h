// One entry of a configuration file and the file's text form.
#pragma once

#include "vazi/result.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vazi::detail {

enum EntryKind {
    kDeviceEntry = 0,
    kStreamEntry = 1,
    kParametersEntry = 2,
    kTextEntry = 3,
    kPropertiesEntry = 4, // a property list: its pairs in `parameters`
    kEntryKinds = 5,
};

struct ConfigurationEntry {
    EntryKind kind = kDeviceEntry;
    std::string name;
    // Device identity, in file order ("mac", "ip", "vendor", "model", "serial", "guid").
    std::vector<std::pair<std::string, std::string>> identity;
    std::vector<std::pair<std::string, std::string>> parameters;
    std::vector<std::pair<std::string, std::string>> communication;
    std::string text;
};

std::string write_configuration(const std::vector<std::unique_ptr<ConfigurationEntry>>& entries);
// INVALID_DATA with the reason when the text is not a configuration.
PvResult read_configuration(const std::string& text,
                            std::vector<std::unique_ptr<ConfigurationEntry>>& entries);

} // namespace vazi::detail
