#include "demo_environment.h"

#include "platform/gige/testing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavrin_demo {

int Start(const char* name, int argc, char** argv, std::filesystem::path& out) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--out DIR]\n", name);
            return 2;
        }
    }
    if (!platform::gige::testing::enter_private_network()) {
        std::fprintf(stderr, "%s: needs a private network namespace (root)\n", name);
        return 77;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return -1;
}

} // namespace tavrin_demo
