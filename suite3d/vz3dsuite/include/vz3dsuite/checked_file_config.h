#pragma once
// The toolkit's file configuration (wxFileConfig) on files read and written the safe way: the
// file is read only when it is a regular, readable text file of a settings file's size, so that
// a FIFO or a device in its place never blocks the program; what cannot be used (such a file,
// lines that do not parse, a key set twice in a group) is listed with the file, the line and the
// reason; and changes are written whole through the platform's atomic writer, the old file kept
// when that fails.
//
// After a damaged read the file is kept as it is until the user's own settings change: changes
// of the groups named as the program's own state (where windows stood) stay in memory.
//
// GUI thread only, like the toolkit's configuration.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/fileconf.h>
#include <wx/log.h>

namespace vz3dsuite {

class CheckedFileConfig : public wxFileConfig {
public:
    // A settings file holds some hundred lines; anything far bigger is not one.
    static constexpr size_t kMaxBytes = size_t{4} << 20;

    // Reads `local` (read and written) and, when not empty, `global` (read only, for keys that
    // `local` lacks). `automatic_groups` ("/Windows", ...) hold the program's own state.
    CheckedFileConfig(const wxString& application, const wxString& vendor,
                      const std::filesystem::path& local, const std::filesystem::path& global,
                      std::vector<wxString> automatic_groups = {});
    // Writes what changed, as the toolkit's configuration does.
    ~CheckedFileConfig() override;

    const std::filesystem::path& LocalFile() const { return local_; }
    // What could not be used, one line each ("<file> line <n>: <reason>" or "<file>: <reason>");
    // empty when both files were sound.
    const std::vector<std::string>& Problems() const { return problems_; }
    // Whether the local file was refused whole (nothing of it read).
    bool LocalRefused() const { return local_refused_; }

    // Writes the local file when something changed (after a damaged read: when a setting of the
    // user's changed). False when it could not be written; FlushFailure() then names the file
    // and the system's reason, and the old file is as it was.
    bool Flush(bool current_only = false) override;
    const std::string& FlushFailure() const { return flush_failure_; }
    // Called with FlushFailure() whenever a flush fails (the destructor's included).
    void OnFlushFailure(std::function<void(const std::string&)> told) { told_ = std::move(told); }
    // A flush makes the local file's missing folders first (the program's own settings folder;
    // a file the user chose is saved only where its folder is), naming the one it cannot make.
    void MakeFoldersOnFlush() { make_folders_ = true; }

    bool DeleteEntry(const wxString& key, bool group_if_empty_also = true) override;
    bool DeleteGroup(const wxString& key) override;
    bool DeleteAll() override;
    bool RenameEntry(const wxString& old_name, const wxString& new_name) override;
    bool RenameGroup(const wxString& old_name, const wxString& new_name) override;

protected:
    bool DoWriteString(const wxString& key, const wxString& value) override;
    bool DoWriteLong(const wxString& key, long value) override;
#if wxUSE_BASE64
    bool DoWriteBinary(const wxString& key, const wxMemoryBuffer& buf) override;
#endif

private:
    // What the checks found, ahead of the toolkit's own read of the files (which it makes with
    // its messages quiet: the problems say the same, with the right lines).
    // The toolkit reads private copies of what was found usable, never the files themselves.
    struct Copy {
        std::filesystem::path path;
        Copy() = default;
        Copy(Copy&& other) noexcept : path(std::move(other.path)) { other.path.clear(); }
        Copy& operator=(Copy&& other) noexcept {
            std::swap(path, other.path);
            return *this;
        }
        ~Copy();
    };
    struct Checked {
        Copy local, global; // empty paths: nothing to read
        int style = 0;
        std::vector<std::string> problems;
        bool local_refused = false, damaged = false;
        std::unique_ptr<wxLogNull> quiet;
    };
    static Checked CheckFiles(const std::filesystem::path& local,
                              const std::filesystem::path& global);
    // Reads and checks `file`: a private copy of what can be used, or none when it is refused.
    static std::optional<Copy> Check(const std::filesystem::path& file,
                                     std::vector<std::string>& problems);
    CheckedFileConfig(const wxString& application, const wxString& vendor,
                      const std::filesystem::path& local, Checked&& checked,
                      std::vector<wxString> automatic_groups);
    void Changed(const wxString& key);

    std::filesystem::path local_;
    std::vector<wxString> automatic_;
    std::vector<std::string> problems_;
    std::string flush_failure_;
    std::function<void(const std::string&)> told_;
    bool local_refused_ = false;
    bool damaged_ = false;
    bool dirty_ = false;
    bool user_changed_ = false;
    bool make_folders_ = false;
};

// A line of a toolkit configuration text that cannot be used: one that is no comment, group or
// "key=value", a group line without its ']', a key set again in its group. Of a key set more
// than once the last value stays, as the toolkit reads it: the earlier line is left out.
struct ConfigTextProblem {
    int line; // from 1, where the problem is
    std::string reason;
    int left_out; // the line left out of what the toolkit reads
};
std::vector<ConfigTextProblem> ConfigTextProblems(const std::string& text);
// `text` without the lines of `problems`.
std::string ConfigTextWithout(const std::string& text,
                              const std::vector<ConfigTextProblem>& problems);

} // namespace vz3dsuite
