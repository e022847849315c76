// The entry of every test program that has no toolkit to start: the shared command line and a
// temporary folder of the run's own (platform/test_entry.h).
#include "platform/test_entry.h"

int main(int argc, char** argv) {
    const int ended = platform::testing::read_test_command_line(argc, argv);
    if (ended >= 0)
        return ended;
    return platform::testing::run_tests_in_own_folder();
}
