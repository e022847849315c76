#include "demo_environment.h"

#include "platform/gige/testing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace tavrin_demo {

int Start(const char* name, int argc, char** argv, std::filesystem::path& out) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            std::printf("Usage: %s [--out DIR]\n"
                        "Runs the player on simulated cameras in a private network namespace "
                        "(needs root); --out DIR keeps the files it writes in DIR.\n",
                        name);
            return 0;
        }
        if (std::strcmp(arg, "--out") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "%s: --out needs a folder\nUsage: %s [--out DIR]\n", name,
                             name);
                return 2;
            }
            out = argv[++i];
            continue;
        }
        std::fprintf(stderr, "%s: unknown option \"%s\"\nUsage: %s [--out DIR]\n", name, arg, name);
        return 2;
    }
    if (!platform::gige::testing::enter_private_network()) {
        std::fprintf(stderr, "%s: needs a private network namespace (root)\n", name);
        return 77;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return -1;
}

bool MakeOutFolder(const char* name, const std::filesystem::path& out) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (!ec && !std::filesystem::is_directory(out, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        std::fprintf(stderr, "%s: cannot make the folder %s: %s\n", name, out.string().c_str(),
                     ec.message().c_str());
        return false;
    }
    return true;
}

} // namespace tavrin_demo
