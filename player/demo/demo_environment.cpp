// The demos' start: the "--out DIR" argument with its usage, the private network namespace, Qt on
// the offscreen platform, and the folders the files go to.
#include "demo_environment.h"

#include "platform/command_line.h"
#include "platform/private_network.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace tavrin_demo {

// The usage text is built first because both the parser and the empty-folder error print it.
// Parsing comes before Enter(), so a help request or a wrong argument ends the demo without a
// network namespace being made.
int Start(const char* name, int argc, char** argv, std::filesystem::path& out) {
    const std::string usage = std::string("Usage: ") + name +
                              " [--out DIR]\n"
                              "  Runs the player on simulated cameras in a private network "
                              "namespace of its own (as root,\n"
                              "  or in a user namespace of its own as a normal user); --out DIR "
                              "keeps the files\n"
                              "  it writes in DIR.\n";
    vz_option options[] = {{"--out", nullptr, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
    if (const auto code =
            platform::parse_command_line(argc, argv, name, usage.c_str(), options, 0, 0))
        return *code;
    if (options[0].value != nullptr) {
        // An empty value would leave `out` an empty path, which tavrin_stream_demo takes to mean
        // that no folder was given: it would write to a temporary one and delete it afterwards.
        if (*options[0].value == '\0') {
            std::fprintf(stderr, "%s: --out needs a folder\n%s", name, usage.c_str());
            return 2;
        }
        out = options[0].value;
    }
    return Enter(name);
}

int Enter(const char* name) {
    if (!platform::enter_private_network()) {
        std::fprintf(stderr, "%s: %s\n", name, platform::private_network_problem().c_str());
        return 77;
    }
    // Qt reads this variable when the application object is built, so the demos call Start()
    // before they create theirs. A platform already set in the environment stays.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return -1;
}

bool MakeOutFolder(const char* name, const std::filesystem::path& out) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    // An existing path need not count as an error for create_directories, so a plain file named
    // `out` is caught here and gets a reason for the message below.
    if (!ec && !std::filesystem::is_directory(out, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        std::fprintf(stderr, "%s: cannot make the folder %s: %s\n", name, out.string().c_str(),
                     ec.message().c_str());
        return false;
    }
    return true;
}

std::filesystem::path MakeTemporaryFolder(const char* name) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    // If the temporary folder cannot be determined, `base` is empty and /tmp takes its place: the
    // name "demo" then gives "/tmp/demo_XXXXXX".
    const std::string pattern =
        ((ec ? std::filesystem::path("/tmp") : base) / (std::string(name) + "_XXXXXX")).string();
    // mkdtemp writes the name it chose over the six X's, so it needs a writable, null-terminated
    // copy; `pattern` stays whole for the error message.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    if (::mkdtemp(path.data()) == nullptr) {
        std::fprintf(stderr, "%s: cannot make a folder %s: %s\n", name, pattern.c_str(),
                     std::strerror(errno));
        return {};
    }
    return path.data();
}

} // namespace tavrin_demo
