#pragma once
// Runs part of a test as another user (nobody: uid and gid 65534), for tests that meet a file
// which that user may not read (root reads every file, so an unreadable file can only be tried as
// someone else). Two forms:
// - `run_as_other_user` runs a piece of the test in a forked child that takes that user. What
//   the piece reads must be reachable by the user: the folders on its way need the others' search
//   right (a test's own temporary folder is 0700; `open_to_others` makes it 0711). The child is a
//   copy of the calling thread only: the piece must not wait for other threads.
// - `OtherUser` runs a program of the build tree. That user may be unable to reach the build tree
//   at all - a checkout in /root, which is 0700 - so the program and what it loads from the tree
//   (the libraries it links, and the files or folders the test names, such as plugins/usb2 or
//   share/zentavo) are linked or copied into a folder the user can read, laid out as in the tree,
//   and the program is run from there.
#include "platform/run_program.h"
#include "platform/temp_dir.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform::testing {

// Whether pieces can run as another user (the test runs as root).
inline bool can_run_as_other_user() {
    return ::geteuid() == 0;
}

// Gives others the right to pass through `folder` (not to list it).
inline void open_to_others(const std::filesystem::path& folder) {
    ::chmod(folder.c_str(), 0711);
}

// The piece's result (0 to 254) as user 65534; 255 when the user could not be taken, -1 when
// the child could not run or did not end normally.
inline int run_as_other_user(const std::function<int()>& piece) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        ::_exit(piece() & 0xFF);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A program of the build tree, run as the other user from a copy that user can read.
class OtherUser {
public:
    // `program`: a program in the tree's bin folder; `more`: files or folders beside bin (relative
    // to the tree) it loads at run time.
    explicit OtherUser(const std::string& program, const std::vector<std::string>& more = {})
        : copy_("vz-other-user") {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) {
            problem_ = "running a program as another user needs root";
            return;
        }
        if (run_program(std::string(kSwitch) + " true").exitCode != 0) {
            problem_ = "setpriv cannot run a program as user 65534";
            return;
        }
        std::error_code ec;
        const fs::path exe = fs::canonical(program, ec);
        if (ec) {
            problem_ = program + ": " + ec.message();
            return;
        }
        root_ = exe.parent_path().parent_path();
        fs::permissions(copy_.path, fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        program_ = place(exe);
        for (const std::string& item : more) {
            const fs::path source = root_ / item;
            if (fs::is_directory(source, ec)) {
                for (const auto& e : fs::recursive_directory_iterator(source, ec))
                    if (e.is_regular_file(ec))
                        place(e.path());
            } else {
                place(source);
            }
        }
    }

    // Empty when the program can be run as the other user, else why not (for a skip).
    const std::string& problem() const { return problem_; }

    // The shell command that runs the program as the other user with `arguments` (already
    // quoted for the shell): its libraries from the copy, which the user can read.
    std::string command(const std::string& arguments) const {
        return "env LD_LIBRARY_PATH=" + quoted((copy_.path / "lib").string()) + " " + kSwitch +
               " " + quoted(program_) + " " + arguments;
    }

private:
    static constexpr const char* kSwitch = "setpriv --reuid=65534 --regid=65534 --clear-groups";

    static std::string quoted(const std::string& text) {
        std::string out = "'";
        for (const char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }

    // The file at the same place in the copy (a hard link where the file system allows one),
    // with the tree's libraries an ELF file links; its path in the copy.
    std::string place(const std::filesystem::path& source) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path target = copy_.path / fs::relative(source, root_, ec);
        fs::create_directories(target.parent_path(), ec);
        for (fs::path d = target.parent_path(); d != copy_.path && !d.empty(); d = d.parent_path())
            fs::permissions(d, fs::perms::others_read | fs::perms::others_exec,
                            fs::perm_options::add, ec);
        if (!fs::exists(target, ec)) {
            fs::create_hard_link(source, target, ec);
            if (ec)
                fs::copy_file(source, target, ec);
        }
        if (ec && problem_.empty())
            problem_ = "cannot copy " + source.string() + ": " + ec.message();
        const std::string ldd = run_program("ldd " + quoted(source.string()) + " 2>/dev/null").out;
        std::istringstream lines(ldd);
        for (std::string line; std::getline(lines, line);) {
            const auto arrow = line.find("=> ");
            const auto end = line.find(" (", arrow);
            if (arrow == std::string::npos || end == std::string::npos)
                continue;
            const fs::path library = line.substr(arrow + 3, end - arrow - 3);
            const fs::path copy = copy_.path / fs::relative(library, root_, ec);
            if (library.string().rfind(root_.string() + "/", 0) == 0 && !fs::exists(copy, ec))
                place(library);
        }
        return target.string();
    }

    TempDir copy_;
    std::filesystem::path root_;
    std::string program_;
    std::string problem_;
};

} // namespace platform::testing
