// The entry of every test program: GoogleTest's options (--help lists them), and nothing else,
// as every program of the project refuses what it does not take.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) {
        const char* name = std::strrchr(argv[0], '/');
        std::fprintf(stderr,
                     "%s: %s \"%s\" (a test program takes GoogleTest's options only: "
                     "--help lists them)\n",
                     name != nullptr ? name + 1 : argv[0],
                     argv[1][0] == '-' ? "unknown option" : "unexpected argument", argv[1]);
        return 2;
    }
    return RUN_ALL_TESTS();
}
