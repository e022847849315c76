// tavrin_walkthrough as a user starts it without "--out": its files go to a new folder of their
// own in the temporary folder, named when it starts, and none into the folder it was started in.
#include "platform/run_program.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(Walkthrough, WithoutOutItsFilesGoToANewTemporaryFolder) {
    const platform::testing::TempDir started("tavrin-walk-started");
    const platform::testing::TempDir temporary("tavrin-walk-tmp");
    const auto run = platform::testing::run_program(
        "cd " + started.path.string() + " && TMPDIR=" + temporary.path.string() +
        " QT_QPA_PLATFORM=offscreen " TAVRIN_WALKTHROUGH " 2>&1");
    if (run.exitCode == 77)
        GTEST_SKIP() << "no private network namespace: " << run.out;
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::regex told("tavrin_walkthrough: no --out given, the files go to (.+)");
    std::istringstream lines(run.out);
    fs::path folder;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, told))
            folder = m[1].str();
    }
    ASSERT_FALSE(folder.empty()) << "where the files go is not told:\n" << run.out;
    EXPECT_EQ(folder.parent_path(), temporary.path);
    EXPECT_EQ(folder.filename().string().rfind("tavrin_walkthrough_", 0), 0u) << folder;
    EXPECT_NE(run.out.find("tavrin_walkthrough: files in " + folder.string() + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::is_regular_file(folder / "walkthrough.pvcfg"));
    EXPECT_FALSE(fs::is_empty(folder / "images"));
    EXPECT_TRUE(fs::is_empty(started.path)) << "files in the folder it was started in";
}

} // namespace
