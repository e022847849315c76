#pragma once
// The finder's per-user settings: the SNMP community of the serial device servers and the two
// programs it starts. The community is a shared secret of the plant network: it is only stored
// here and sent in the SNMP request, never logged.
#include "platform/settings.h"

#include <string>

namespace klxfinder {

class FinderSettings {
public:
    explicit FinderSettings(platform::SettingsStore store) : store_(std::move(store)) {}
    // The store of the running user ("KLXFinder.ini"). A damaged file gives the defaults and
    // `problem` says why; the file is kept until a setting is changed.
    static FinderSettings for_user(std::string* problem = nullptr);

    std::string community() const;                    // default "gormel"
    void set_community(const std::string& community); // throws std::system_error when unsaved
    std::string java_launcher() const;                // default "java"
    std::string web_opener() const;                   // default "xdg-open"

private:
    platform::SettingsStore store_;
};

} // namespace klxfinder
