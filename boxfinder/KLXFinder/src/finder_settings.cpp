#include "klxfinder/finder_settings.h"

#include "boxfinder/snmp_request.h"

namespace klxfinder {

namespace {
constexpr char kGroup[] = "Settings";
}

FinderSettings FinderSettings::for_user() {
    return FinderSettings(platform::SettingsStore::user("KLXFinder"));
}

std::string FinderSettings::community() const {
    return store_.get_text(kGroup, "SnmpCommunity", boxfinder::kDefaultCommunity);
}

void FinderSettings::set_community(const std::string& community) {
    store_.set_text(kGroup, "SnmpCommunity", community);
}

std::string FinderSettings::java_launcher() const {
    return store_.get_text(kGroup, "JavaLauncher", "java");
}

std::string FinderSettings::web_opener() const {
    return store_.get_text(kGroup, "WebOpener", "xdg-open");
}

} // namespace klxfinder
