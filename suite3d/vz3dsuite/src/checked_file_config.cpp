// The checked configuration: its file's text checked before it is read, problems listed, and
// every change saved whole through the atomic writer.
#include "vz3dsuite/checked_file_config.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <system_error>

#include <unistd.h>

#include <wx/log.h>
#include <wx/mstream.h>

#include "platform/atomic_file.h"
#include "platform/settings_text.h"

namespace vz3dsuite {

namespace {

// Reads settings through private copies that hold only the lines which passed a check, and writes
// the real file back itself. The public constructor has CheckFiles run Check on both paths; the
// private constructor then lets the wxFileConfig base parse the copies. Later writes, deletions
// and renames go through Changed, which sets the flags Flush reads to decide whether to write.
// ConfigTextProblems and ConfigTextWithout must count lines alike, as the second drops lines by
// the numbers the first gave.
wxString Native(const std::filesystem::path& path) {
    return wxString::FromUTF8(path.string());
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::vector<ConfigTextProblem> ConfigTextProblems(const std::string& text) {
    std::vector<ConfigTextProblem> problems;
    std::string group = "/";
    // Per group, each key with the line it was first and last set on.
    std::map<std::string, std::map<std::string, std::pair<int, int>>> seen;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = Trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const auto close = line.find(']');
            // The group in force stays as it was, so keys below a broken header are compared with
            // those of the group before it.
            if (close == std::string::npos)
                problems.push_back({number, "a group line without its ']'", number});
            else
                group = "/" + line.substr(1, close - 1);
        } else if (const auto eq = line.find('='); eq == std::string::npos || eq == 0) {
            problems.push_back({number, "expected [group] or key=value", number});
        } else {
            const std::string key = Trimmed(line.substr(0, eq));
            const auto [it, first] = seen[group].emplace(key, std::pair(number, number));
            if (!first) {
                problems.push_back({number,
                                    "the key \"" + key + "\" of group \"" + group +
                                        "\" is set again (first on line " +
                                        std::to_string(it->second.first) + ")",
                                    it->second.second});
                it->second.second = number;
            }
        }
    }
    return problems;
}

std::string ConfigTextWithout(const std::string& text,
                              const std::vector<ConfigTextProblem>& problems) {
    std::set<int> dropped;
    for (const ConfigTextProblem& p : problems)
        dropped.insert(p.left_out);
    std::string kept;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (!dropped.count(++number))
            kept.append(text, start, end - start);
        start = end;
    }
    return kept;
}

CheckedFileConfig::Copy::~Copy() {
    // An empty path means that no file was made. The error code form keeps the destructor from
    // throwing, and a failed removal goes unreported.
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}

// Gives nothing when the file is refused or no copy can be made, a Copy with an empty path when
// the text is empty, and otherwise a Copy that owns a temporary file. Faulty lines alone do not
// refuse a file.
std::optional<CheckedFileConfig::Copy>
CheckedFileConfig::Check(const std::filesystem::path& file, std::vector<std::string>& problems) {
    std::string problem;
    const std::optional<std::string> text = platform::read_settings_text(file, kMaxBytes, problem);
    if (!text) {
        problems.push_back(problem);
        return std::nullopt;
    }
    const std::vector<ConfigTextProblem> found = ConfigTextProblems(*text);
    for (const ConfigTextProblem& p : found)
        problems.push_back(file.string() + " line " + std::to_string(p.line) + ": " + p.reason +
                           "; line " + std::to_string(p.left_out) + " was left out");
    Copy copy;
    if (text->empty())
        return copy;
    std::string name =
        (std::filesystem::temp_directory_path() / "vz3dsuite-settings-XXXXXX").string();
    // mkstemp fills in the X characters of name in place and creates the file. Only the name is
    // needed afterwards, as the atomic writer works by path.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        problems.push_back(file.string() +
                           ": no private copy could be made to read it: " + std::strerror(errno));
        return std::nullopt;
    }
    ::close(fd);
    // Set before the write, so that the destructor of copy removes the temporary file if the
    // writer throws.
    copy.path = name;
    try {
        platform::write_file_atomically(copy.path,
                                        found.empty() ? *text : ConfigTextWithout(*text, found));
    } catch (const std::system_error& e) {
        problems.push_back(file.string() +
                           ": no private copy could be made to read it: " + e.what());
        return std::nullopt;
    }
    return copy;
}

CheckedFileConfig::Checked CheckedFileConfig::CheckFiles(const std::filesystem::path& local,
                                                         const std::filesystem::path& global) {
    Checked c;
    std::optional<Copy> local_copy = Check(local, c.problems);
    c.local_refused = !local_copy;
    // Taken before the global file is checked, because its problems go into the same list and only
    // damage to the local file may hold back Flush.
    c.damaged = !c.problems.empty();
    if (local_copy && !local_copy->path.empty()) {
        c.local = std::move(*local_copy);
        c.style |= wxCONFIG_USE_LOCAL_FILE;
    }
    if (!global.empty())
        if (std::optional<Copy> global_copy = Check(global, c.problems);
            global_copy && !global_copy->path.empty()) {
            c.global = std::move(*global_copy);
            c.style |= wxCONFIG_USE_GLOBAL_FILE;
        }
    c.quiet = std::make_unique<wxLogNull>();
    return c;
}

// Delegation gets the files checked before the base class is built, since the base reads them in
// its own constructor. The local path is made absolute so that a later change of working directory
// does not move the file Flush writes.
CheckedFileConfig::CheckedFileConfig(const wxString& application, const wxString& vendor,
                                     const std::filesystem::path& local,
                                     const std::filesystem::path& global,
                                     std::vector<wxString> automatic_groups)
    : CheckedFileConfig(application, vendor, std::filesystem::absolute(local),
                        CheckFiles(std::filesystem::absolute(local), global),
                        std::move(automatic_groups)) {}

// The base sees only the copies, while local_ keeps the real path. The copies must last until the
// base has parsed them; they are removed with the Checked object after this constructor returns.
CheckedFileConfig::CheckedFileConfig(const wxString& application, const wxString& vendor,
                                     const std::filesystem::path& local, Checked&& checked,
                                     std::vector<wxString> automatic_groups)
    : wxFileConfig(application, vendor, Native(checked.local.path), Native(checked.global.path),
                   checked.style),
      local_(local), automatic_(std::move(automatic_groups)),
      problems_(std::move(checked.problems)), local_refused_(checked.local_refused),
      damaged_(checked.damaged) {
    checked.quiet.reset();
    // The toolkit never writes the file itself: Flush does.
    DisableAutoSave();
}

CheckedFileConfig::~CheckedFileConfig() {
    Flush();
}

// Marks a change as pending and decides whether it counts as the user's. The slash added to the
// group keeps similar names apart: with /Window automatic, /Window/X is automatic too, but
// /Windows/X is a user change.
void CheckedFileConfig::Changed(const wxString& key) {
    dirty_ = true;
    const wxString full = key.StartsWith("/") ? key : GetPath() + "/" + key;
    for (const wxString& group : automatic_)
        if (full == group || full.StartsWith(group + "/"))
            return;
    user_changed_ = true;
}

// Writes only the local file. One that had problems is left as it stands while only automatic
// groups have changed, so its faulty lines are not lost to a change the user did not make; that
// case also returns true.
bool CheckedFileConfig::Flush(bool /*current_only*/) {
    if (!dirty_ || (damaged_ && !user_changed_))
        return true;
    wxMemoryOutputStream bytes;
    // Save writes the lines as the toolkit's own Flush would, and marks them written.
    if (!Save(bytes)) {
        flush_failure_ = "cannot write " + local_.string() + ": the settings cannot be encoded";
        if (told_)
            told_(flush_failure_);
        return false;
    }
    const size_t size = bytes.GetSize();
    std::string text(size, '\0');
    bytes.CopyTo(text.data(), size);
    try {
        if (make_folders_)
            platform::create_folders_for(local_);
        platform::write_file_atomically(local_, text);
    } catch (const std::system_error& e) {
        // The flags stay set, so a later Flush tries again.
        flush_failure_ = e.what();
        if (told_)
            told_(flush_failure_);
        return false;
    }
    flush_failure_.clear();
    dirty_ = damaged_ = user_changed_ = false;
    return true;
}

// Like the overrides below, notes the change before the base acts, so a call the base turns down
// still leaves dirty_ set.
bool CheckedFileConfig::DoWriteString(const wxString& key, const wxString& value) {
    Changed(key);
    return wxFileConfig::DoWriteString(key, value);
}

bool CheckedFileConfig::DoWriteLong(const wxString& key, long value) {
    Changed(key);
    return wxFileConfig::DoWriteLong(key, value);
}

#if wxUSE_BASE64
bool CheckedFileConfig::DoWriteBinary(const wxString& key, const wxMemoryBuffer& buf) {
    Changed(key);
    return wxFileConfig::DoWriteBinary(key, buf);
}
#endif

bool CheckedFileConfig::DeleteEntry(const wxString& key, bool group_if_empty_also) {
    Changed(key);
    return wxFileConfig::DeleteEntry(key, group_if_empty_also);
}

bool CheckedFileConfig::DeleteGroup(const wxString& key) {
    Changed(key);
    return wxFileConfig::DeleteGroup(key);
}

bool CheckedFileConfig::DeleteAll() {
    Changed("/");
    return wxFileConfig::DeleteAll();
}

bool CheckedFileConfig::RenameEntry(const wxString& old_name, const wxString& new_name) {
    Changed(old_name);
    return wxFileConfig::RenameEntry(old_name, new_name);
}

bool CheckedFileConfig::RenameGroup(const wxString& old_name, const wxString& new_name) {
    Changed(old_name);
    return wxFileConfig::RenameGroup(old_name, new_name);
}

} // namespace vz3dsuite
