// The programs started for a box, detached and with no descriptor beyond the standard three; the
// remote display's archive runs from a private copy that goes with the RemoteDisplay object.
#include "klxfinder/launcher.h"

#include "boxfinder/net_socket.h"

#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace klxfinder {

namespace fs = std::filesystem;

namespace {

// The finder never waits for the program; a detached thread collects its exit, so that no
// zombie stays behind.
bool spawn_detached(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The program inherits no descriptor beyond the standard three.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

} // namespace

bool spawn_program(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty())
        return false;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return spawn_detached(argv);
}

bool open_web_page(const std::string& opener, uint32_t address) {
    return spawn_program(opener, {"http://" + boxfinder::dotted_address(address)});
}

RemoteDisplay::RemoteDisplay(const fs::path& archive) {
    std::error_code ec;
    if (archive.empty() || !fs::is_regular_file(archive, ec))
        return;
    std::string pattern = (fs::temp_directory_path(ec) / "TcpDisplay-XXXXXX").string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr)
        return; // mkdtemp makes the folder with mode 0700
    folder_ = pattern;
    const fs::path copy = folder_ / "TcpDisplay.jar";
    if (!fs::copy_file(archive, copy, ec) || ec) {
        remove();
        return;
    }
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, ec);
    copy_ = copy;
}

RemoteDisplay::~RemoteDisplay() {
    remove();
}

bool RemoteDisplay::launch(const std::string& launcher, uint32_t address) const {
    if (!available())
        return false;
    return spawn_program(launcher, {"-jar", copy_.string(), boxfinder::dotted_address(address)});
}

void RemoteDisplay::remove() {
    std::error_code ec;
    if (!folder_.empty())
        fs::remove_all(folder_, ec);
    folder_.clear();
    copy_.clear();
}

fs::path installed_archive() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path().parent_path() / "share" / "klxfinder" / "TcpDisplay.jar";
}

} // namespace klxfinder
