// The player's demos as a user runs them: the command line, a second run into the folder of the
// first, and saving onto a full disk.
#include "platform/run_program.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using platform::testing::run_program;

namespace {

const std::string kStreamDemo = TAVRIN_STREAM_DEMO;
const std::string kPlayerDemo = TAVRIN_PLAYER_DEMO;

bool has_line(const std::string& out, const std::string& line) {
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);)
        if (l == line)
            return true;
    return false;
}

std::size_t count_files(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DemoPrograms, CommandLine) {
    const struct {
        const char* args;
        int exit_code;
        const char* line; // NAME stands for the program's name
    } cases[] = {
        {"--help", 0, "Usage: NAME [--out DIR]"},
        {"-h", 0, "Usage: NAME [--out DIR]"},
        {"--out", 2, "NAME: option \"--out\" needs a value"},
        {"--out ''", 2, "NAME: --out needs a folder"},
        {"--bogus", 2, "NAME: unknown option \"--bogus\""},
        {"--out x extra", 2, "NAME: unexpected argument \"extra\""},
    };
    for (const std::string& program : {kStreamDemo, kPlayerDemo}) {
        const std::string name = fs::path(program).filename().string();
        for (const auto& c : cases) {
            SCOPED_TRACE(name + " " + c.args);
            const auto run = run_program(program + " " + c.args + " 2>&1");
            EXPECT_EQ(run.exitCode, c.exit_code);
            std::string line = c.line;
            line.replace(line.find("NAME"), 4, name);
            EXPECT_TRUE(has_line(run.out, line)) << run.out;
        }
    }
}

// The frames the stream demo's summary line counts as decoded exactly; -1 without the line.
int frames_decoded_exactly(const std::string& out) {
    const std::regex summary(
        "tavrin_stream_demo: ([0-9]+) frames decoded exactly, 18 images saved");
    std::istringstream lines(out);
    std::smatch m;
    for (std::string l; std::getline(lines, l);)
        if (std::regex_match(l, m, summary))
            return std::stoi(m[1]);
    return -1;
}

// A folder that already holds an earlier run's files is used as it is; the earlier files stay.
TEST(DemoPrograms, StreamDemoRunsTwiceIntoOneFolder) {
    platform::testing::TempDir dir("tavrin-stream-demo");
    const std::string command = kStreamDemo + " --out " + dir.path.string() + " 2>&1";
    const auto first = run_program(command);
    if (first.exitCode == 77)
        GTEST_SKIP() << "no private network namespace";
    ASSERT_EQ(first.exitCode, 0) << first.out;
    ASSERT_EQ(count_files(dir.path), 18u);
    const auto second = run_program(command);
    EXPECT_EQ(second.exitCode, 0) << second.out;
    // Three plays of 60 buffers; a frame that comes while acquisition stops counts as well.
    EXPECT_GE(frames_decoded_exactly(second.out), 180) << second.out;
    EXPECT_EQ(count_files(dir.path), 36u);
}

TEST(DemoPrograms, PlayerDemoRunsTwiceIntoOneFolder) {
    platform::testing::TempDir dir("tavrin-player-demo");
    const std::string command = kPlayerDemo + " --out " + dir.path.string() + " 2>&1";
    const auto first = run_program(command);
    if (first.exitCode == 77)
        GTEST_SKIP() << "no private network namespace";
    ASSERT_EQ(first.exitCode, 0) << first.out;
    const auto second = run_program(command);
    EXPECT_EQ(second.exitCode, 0) << second.out;
    EXPECT_TRUE(has_line(second.out, "tavrin_player_demo: 10 steps ok")) << second.out;
    EXPECT_EQ(count_files(dir.path), 2u); // the project and the preferences, replaced
    EXPECT_NE(file_text(dir.path / "project.pvcfg").find("<model>VZ-KR7"), std::string::npos);
}

TEST(DemoPrograms, FolderThatCannotBeMade) {
    platform::testing::TempDir dir("tavrin-demo-folder");
    { std::ofstream(dir.path / "file") << "x"; }
    for (const std::string& program : {kStreamDemo, kPlayerDemo}) {
        const std::string name = fs::path(program).filename().string();
        const std::string out = (dir.path / "file" / "sub").string();
        const auto run = run_program(program + " --out " + out + " 2>&1");
        if (run.exitCode == 77)
            GTEST_SKIP() << "no private network namespace";
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_TRUE(
            has_line(run.out, name + ": cannot make the folder " + out + ": " +
                                  std::make_error_code(std::errc::not_a_directory).message()))
            << run.out;
    }
}

// Saving into a full folder (a few kilobytes of file system, mounted for the test) fails with
// the file and the reason, leaves no partial file, and the demo fails.
TEST(DemoPrograms, StreamDemoOnAFullDisk) {
    platform::testing::TempDir dir("tavrin-stream-full");
    const platform::testing::SmallFileSystem small(dir.path, "8k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    const std::string d = dir.path.string();
    const auto run = run_program(kStreamDemo + " --out " + d + " 2>&1");
    if (run.exitCode == 77)
        GTEST_SKIP() << "no private network namespace";
    EXPECT_EQ(run.exitCode, 1) << run.out;
    const std::string reason = std::make_error_code(std::errc::no_space_on_device).message();
    EXPECT_NE(run.out.find("tavrin_stream_demo: Cannot save image " + d + "/"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(reason), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("new files in " + d + ", not 18"), std::string::npos) << run.out;
}

} // namespace
