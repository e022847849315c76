// The settings in the user's settings file; the file that holds the community is made readable
// by its owner only before the community is written.
#include "klxfinder/finder_settings.h"

#include "boxfinder/snmp_request.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace klxfinder {

namespace {
constexpr char kGroup[] = "Settings";
}

FinderSettings FinderSettings::for_user(std::string* problem) {
    return FinderSettings(platform::SettingsStore::user_or_empty("KLXFinder", problem));
}

std::string FinderSettings::community() const {
    return store_.get_text(kGroup, "SnmpCommunity", boxfinder::kDefaultCommunity);
}

void FinderSettings::set_community(const std::string& community) {
    // The community is a shared secret: its file is readable by its owner only. Later saves
    // keep the file's mode.
    const std::filesystem::path& file = store_.file();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    store_.set_text(kGroup, "SnmpCommunity", community);
}

std::string FinderSettings::java_launcher() const {
    return store_.get_text(kGroup, "JavaLauncher", "java");
}

std::string FinderSettings::web_opener() const {
    return store_.get_text(kGroup, "WebOpener", "xdg-open");
}

} // namespace klxfinder
