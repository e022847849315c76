#pragma once
// Saving over a file without ever losing it: the bytes go to a temporary file in the same folder,
// are flushed to disk, and the temporary file is renamed over the target. A failure leaves the
// old file as it was and throws AtomicWriteError naming the target and the step that failed;
// its what() ends in the system's reason.
// A symbolic link (also a chain of them, also one whose target is missing) stays: the file it
// leads to is the one replaced. A file with more than one hard link is written in place, so that
// every name keeps the same file; its new bytes are complete beside it first, and the part of it
// that grows is written before the part that changes, so a full disk leaves it as it was.
// Safe on any thread (two threads saving one target: the last rename wins, whole).
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace platform {

class AtomicWriteError : public std::system_error {
public:
    enum class Step {
        create,  // no temporary file could be made beside the target
        write,   // the bytes could not be written or flushed
        replace, // the finished file could not be renamed onto the target
    };
    AtomicWriteError(Step step, int err, const std::string& what)
        : std::system_error(err, std::generic_category(), what), step_(step) {}
    // A save refused because the program is ending (abandon_saves_for_exit): ECANCELED.
    static AtomicWriteError refusal_at_exit(Step step, const std::string& what) {
        AtomicWriteError e(step, ECANCELED, what);
        e.refused_at_exit_ = true;
        return e;
    }
    Step step() const { return step_; }
    // The file could not be made where it belongs (as opposed to its bytes not being stored).
    bool target_not_created() const { return step_ != Step::write; }
    // Nothing failed: the program is ending and keeps every target as it was on purpose, so a
    // program tells no user of a failed save (the user asked for the end).
    bool refused_at_exit() const { return refused_at_exit_; }

private:
    Step step_;
    bool refused_at_exit_ = false;
};

// The saved file gets the replaced file's mode, or what a plain create gives under the umask;
// `max_mode` takes away what the file must not allow (0600 for a file that holds a secret: a
// new file is the owner's only, a replaced one keeps a stricter mode of its own).
inline constexpr unsigned kAnyFileMode = 07777;
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           unsigned max_mode = kAnyFileMode);

// For a library that writes files itself: `write` fills the temporary file whose path it gets
// (named like the target, with its extension, so that a format chosen by the name is the
// target's). The file is then flushed and renamed over the target as above. What `write` throws
// goes to the caller, the old file kept and the temporary one removed.
void write_file_atomically_with(const std::filesystem::path& path,
                                const std::function<void(const std::filesystem::path&)>& write);

// A save written over time (a recording): the temporary file is made at construction, written
// through path() or fd(), and put in the target's place by commit(), as above. Destroyed without
// a commit, the temporary file is removed and the target is left as it was. Not copyable; one
// thread at a time.
class FileReplacement {
public:
    explicit FileReplacement(const std::filesystem::path& target, unsigned max_mode = kAnyFileMode);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The temporary file, open for writing (the descriptor stays the object's own).
    const std::filesystem::path& path() const { return temporary_; }
    int fd() const { return fd_; }
    // Flushes what now has the temporary file's name (a writer may have replaced the file it
    // was given) and puts it in the target's place.
    void commit();

private:
    std::filesystem::path given_;  // the target as the caller named it, for messages
    std::filesystem::path target_; // the file that is replaced: the end of the given path's links
    std::filesystem::path temporary_;
    int fd_ = -1;
    unsigned mode_ = 0;
    bool done_ = false;
};

// For a program that a signal ends: removes the temporary file of every save of this process
// that is still in progress, so that each target stays as it was with nothing left beside it,
// and refuses every save from now on (AtomicWriteError, Step::create, refused_at_exit()), so that
// none leaves a new one. A save whose temporary file went fails. Safe on any thread, also while
// saves run on others; not in a signal handler.
void abandon_saves_for_exit();

// Makes the missing folders of the folder `file` is to be saved in. Throws AtomicWriteError
// (Step::create) naming the folder that could not be made and why ("cannot create FOLDER:
// Permission denied"), so a save into it does not fail later for a reason that hides this one.
void create_folders_for(const std::filesystem::path& file);

} // namespace platform
