// A test program's command line and the temporary folder of its run: GoogleTest's options (--help
// lists them), and nothing else, as every program of the project refuses what it does not take.
// Each run gets a temporary folder of its own (TMPDIR and GoogleTest's TEST_TMPDIR point into it,
// also for the programs a test starts), removed once the run ends, so that the names tests give
// their files never meet those of another test run on the machine.
#include "platform/test_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <list>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Set to the folder this entry made; a test program that another starts (a death test's child)
// keeps its parent's folder.
constexpr const char* kOwnFolder = "VZ_TEST_RUN_TMPDIR";

// The run's folder under the system's temporary folder, or "" when none could be made (the
// tests then use the system's folder as they would without this entry).
std::string make_run_folder() {
    const char* inherited = std::getenv(kOwnFolder);
    const char* tmpdir = std::getenv("TMPDIR");
    if (inherited != nullptr && tmpdir != nullptr && std::strcmp(inherited, tmpdir) == 0)
        return "";
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "vz-test-run-XXXXXX").string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr)
        return "";
    // Other users a test runs a program as must be able to pass through it.
    ::chmod(pattern.c_str(), 0755);
    ::setenv("TMPDIR", pattern.c_str(), 1);
    ::setenv("TEST_TMPDIR", pattern.c_str(), 1);
    ::setenv(kOwnFolder, pattern.c_str(), 1);
    return pattern;
}

// Removes `folder` once this process has ended, however it ends, from a process of its own that
// sees the mounts as they were at the start: tests mount small file systems over folders in it
// inside mount namespaces of their own, where such a folder cannot be removed.
void remove_at_exit(const std::string& folder) {
    int ended[2];
    if (::pipe2(ended, O_CLOEXEC) != 0)
        return;
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::close(ended[1]);
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(null, fd);
        char byte;
        while (::read(ended[0], &byte, 1) > 0) {
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        ::_exit(0);
    }
    ::close(ended[0]);
    if (watcher < 0) // no watcher: the folder is removed at the end of the run where it can be
        ::close(ended[1]);
}

// GoogleTest's and GoogleMock's options that take a value, which GoogleTest reads only as
// "--gtest_filter=VALUE": given as two words ("--gtest_filter VALUE"), as every program of the
// project takes "--out DIR", they are joined into one. Its flags that are on or off keep their
// own form ("--gtest_shuffle", "--gtest_shuffle=0").
constexpr const char* kValueOptions[] = {"--gtest_filter",
                                         "--gtest_output",
                                         "--gtest_repeat",
                                         "--gtest_random_seed",
                                         "--gtest_color",
                                         "--gtest_death_test_style",
                                         "--gtest_stack_trace_depth",
                                         "--gtest_flagfile",
                                         "--gmock_verbose",
                                         "--gmock_default_mock_behavior"};

// Joins each value option given as two words into "--name=VALUE" in place, `argc` shrinking by
// the words taken; the name of an option given last without its value, else "".
std::string join_flag_values(int& argc, char** argv) {
    // The joined words live as long as the process: GoogleTest may keep pointers into argv.
    static std::list<std::string> joined;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        const bool value_option =
            std::find_if(std::begin(kValueOptions), std::end(kValueOptions), [&](const char* o) {
                return std::strcmp(arg, o) == 0;
            }) != std::end(kValueOptions);
        if (value_option) {
            if (i + 1 >= argc)
                return arg;
            arg = joined.emplace_back(std::string(arg) + "=" + argv[++i]).data();
        }
        argv[kept++] = arg;
    }
    argv[kept] = nullptr;
    argc = kept;
    return {};
}

} // namespace

namespace platform::testing {

int read_test_command_line(int& argc, char** argv) {
    const char* name = std::strrchr(argv[0], '/');
    name = name != nullptr ? name + 1 : argv[0];
    if (const std::string missing = join_flag_values(argc, argv); !missing.empty()) {
        std::fprintf(stderr, "%s: option \"%s\" needs a value\n", name, missing.c_str());
        return 2;
    }
    // "-h" is the project's other spelling of GoogleTest's "--help".
    static char help[] = "--help";
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-h") == 0)
            argv[i] = help;
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest has printed its help and left the flag in place: the help is the whole answer.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0)
            return 0;
    if (argc > 1) {
        std::fprintf(stderr,
                     "%s: %s \"%s\" (a test program takes GoogleTest's options only: "
                     "--help lists them)\n",
                     name, argv[1][0] == '-' ? "unknown option" : "unexpected argument", argv[1]);
        return 2;
    }
    return -1;
}

int run_tests_in_own_folder(const std::function<int()>& run) {
    const std::string folder = make_run_folder();
    if (!folder.empty())
        remove_at_exit(folder);
    const int result = run ? run() : RUN_ALL_TESTS();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return result;
}

} // namespace platform::testing
