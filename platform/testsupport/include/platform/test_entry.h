// What every test program's entry does around its tests: the command line read as the project's
// programs read theirs, and a temporary folder of the run's own.
#pragma once

#include <functional>

namespace platform::testing {

// Reads GoogleTest's options from the command line ("-h" is another spelling of "--help"; an
// option with a value may also be given as two words, "--gtest_filter Suite.*", as the project's
// programs take theirs) and refuses anything else by name, and an option without its value. Returns
// the exit code when the program is to end without running a test (0 after the help, 2 after a
// refusal), or -1 when the tests are to run. Call it before a toolkit sees the command line, so
// that the toolkit gets only the program's name.
int read_test_command_line(int& argc, char** argv);

// Calls `run` (by default RUN_ALL_TESTS) with TMPDIR and TEST_TMPDIR in a folder of the run's own
// (also for the programs a test starts), removed once the run ends however it ends; returns what
// `run` returned. The folder's remover is forked first, so a toolkit is best started inside `run`.
int run_tests_in_own_folder(const std::function<int()>& run = {});

} // namespace platform::testing
