#pragma once
// Saving over a file without ever losing it: the bytes go to a temporary file in the same folder,
// are flushed to disk, and the temporary file is renamed over the target. A failure leaves the
// old file as it was and throws AtomicWriteError naming the target and the step that failed;
// its what() ends in the system's reason.
// Safe on any thread (two threads saving one target: the last rename wins, whole).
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
    Step step() const { return step_; }
    // The file could not be made where it belongs (as opposed to its bytes not being stored).
    bool target_not_created() const { return step_ != Step::write; }

private:
    Step step_;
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

} // namespace platform
