// The settings store: the user and system folders, the INI file read on load, typed values, and
// every change saved whole through the atomic writer.
#include "platform/settings.h"

#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "platform/regular_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace fs = std::filesystem;

namespace {

std::string_view normalise_group(std::string_view group) {
    while (!group.empty() && group.front() == '/')
        group.remove_prefix(1);
    while (!group.empty() && group.back() == '/')
        group.remove_suffix(1);
    return group;
}

// A settings file holds a few hundred lines; anything far bigger is not one.
constexpr size_t kMaxSettingsBytes = 16u << 20;

IniDocument read_document(const fs::path& file) {
    const std::optional<std::string> text = read_regular_file(file, kMaxSettingsBytes);
    if (!text) {
        if (errno == ENOENT)
            return {};
        throw std::system_error(errno, read_failure_category(), "cannot read " + file.string());
    }
    try {
        return IniDocument::parse(*text);
    } catch (const IniParseError& e) {
        throw IniParseError(e.line(), file.string() + ": " + e.what());
    }
}

// Each place is told once a process: a program reads its stores again and again.
void tell_once(const std::string& place, const std::string& line) {
    static std::mutex lock;
    static std::set<std::string> told;
    const std::lock_guard<std::mutex> hold(lock);
    if (!told.insert(place).second)
        return;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

// Why the folder VZ_SYSTEM_CONFIG_DIR names gives no settings, "" when its files can be opened.
// Only the right to search it counts: the stores open their files by name and never list it.
std::string folder_problem(const fs::path& folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (status.type() == fs::file_type::not_found)
        return "which does not exist";
    if (error)
        return "which cannot be read (" + error.message() + ")";
    if (status.type() != fs::file_type::directory)
        return "which is no folder";
    if (::access(folder.c_str(), X_OK) != 0)
        return "which cannot be read (" + std::string(std::strerror(errno)) + ")";
    return "";
}

std::string named_folder_problem(const char* dir) {
    const std::string why = folder_problem(dir);
    return why.empty() ? why : "VZ_SYSTEM_CONFIG_DIR names \"" + std::string(dir) + "\", " + why;
}

// A folder named on purpose that is not there would be taken as an empty one without a word:
// the program then runs on its defaults where the user meant settings of the machine.
void warn_unless_folder(const char* dir) {
    const std::string problem = named_folder_problem(dir);
    if (!problem.empty())
        tell_once(dir, problem + ": no machine-wide settings are read");
}

} // namespace

fs::path SettingsStore::user_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/')
        return fs::path(xdg) / "vz";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".config" / "vz";
}

fs::path SettingsStore::system_folder() {
    const char* dir = std::getenv("VZ_SYSTEM_CONFIG_DIR");
    if (!dir || !*dir)
        return fs::path("/etc/vz");
    warn_unless_folder(dir);
    return fs::path(dir);
}

std::string SettingsStore::system_folder_problem() {
    const char* dir = std::getenv("VZ_SYSTEM_CONFIG_DIR");
    return dir && *dir ? named_folder_problem(dir) : std::string();
}

SettingsStore SettingsStore::empty(fs::path file, bool writable) {
    return SettingsStore(std::move(file), writable, IniDocument{});
}

// The store of `file`, or, when it cannot be read or does not parse, an empty one with the
// place and the reason told: a program goes on with its defaults rather than end on its
// settings.
SettingsStore SettingsStore::read_or_tell(fs::path file, bool writable, const char* consequence) {
    try {
        return SettingsStore(file, writable);
    } catch (const std::exception& e) {
        tell_once(file.string(), std::string(e.what()) + ": " + consequence);
        return empty(std::move(file), writable);
    }
}

SettingsStore SettingsStore::user(std::string_view application) {
    return read_or_tell(user_folder() / (std::string(application) + ".ini"), true,
                        "the default settings are used");
}

SettingsStore SettingsStore::user_or_empty(std::string_view application, std::string* problem) {
    fs::path file = user_folder() / (std::string(application) + ".ini");
    try {
        return SettingsStore(file, true);
    } catch (const std::exception& e) { // a damaged or unreadable file
        if (problem)
            *problem = e.what();
        return empty(std::move(file), true);
    }
}

SettingsStore SettingsStore::system(std::string_view application) {
    fs::path file = system_folder() / (std::string(application) + ".ini");
    // A folder that gives no settings was told already, once for all its files.
    if (!system_folder_problem().empty())
        return empty(std::move(file), false);
    return read_or_tell(std::move(file), false, "no machine-wide settings are read");
}

SettingsStore::SettingsStore(fs::path file, bool writable)
    : file_(std::move(file)), writable_(writable), doc_(read_document(file_)) {}

void SettingsStore::reload() {
    doc_ = read_document(file_);
}

std::optional<std::string> SettingsStore::get_text(std::string_view group,
                                                   std::string_view key) const {
    return doc_.get(normalise_group(group), key);
}

std::optional<int64_t> SettingsStore::get_int(std::string_view group, std::string_view key) const {
    const auto text = get_text(group, key);
    return text ? parse_integer(*text) : std::nullopt;
}

std::optional<double> SettingsStore::get_double(std::string_view group,
                                                std::string_view key) const {
    const auto text = get_text(group, key);
    return text ? parse_double(*text) : std::nullopt;
}

std::string SettingsStore::get_text(std::string_view group, std::string_view key,
                                    std::string_view fallback) const {
    return get_text(group, key).value_or(std::string(fallback));
}

int64_t SettingsStore::get_int(std::string_view group, std::string_view key,
                               int64_t fallback) const {
    return get_int(group, key).value_or(fallback);
}

double SettingsStore::get_double(std::string_view group, std::string_view key,
                                 double fallback) const {
    return get_double(group, key).value_or(fallback);
}

void SettingsStore::commit(IniDocument changed) {
    if (!writable_)
        throw std::logic_error("settings store " + file_.string() + " is read-only");
    create_folders_for(file_);
    write_file_atomically(file_, changed.serialize());
    doc_ = std::move(changed);
}

void SettingsStore::set_text(std::string_view group, std::string_view key, std::string_view value) {
    IniDocument changed = doc_;
    changed.set(normalise_group(group), key, value);
    commit(std::move(changed));
}

void SettingsStore::set_int(std::string_view group, std::string_view key, int64_t value) {
    set_text(group, key, std::to_string(value));
}

void SettingsStore::set_double(std::string_view group, std::string_view key, double value) {
    set_text(group, key, format_double(value));
}

bool SettingsStore::remove(std::string_view group, std::string_view key) {
    IniDocument changed = doc_;
    if (!changed.remove(normalise_group(group), key))
        return false;
    commit(std::move(changed));
    return true;
}

bool SettingsStore::remove_group(std::string_view group) {
    IniDocument changed = doc_;
    if (!changed.remove_group(normalise_group(group)))
        return false;
    commit(std::move(changed));
    return true;
}

std::vector<std::string> SettingsStore::keys(std::string_view group) const {
    return doc_.keys(normalise_group(group));
}

} // namespace platform
