// tavrin_walkthrough as a user starts it without "--out": its files go to a new folder of their
// own in the temporary folder, named when it starts, and none into the folder it was started in;
// and run again into the folder of a good run that it can no longer write.
#include "platform/run_program.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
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

// Run again into the folder of a good run on a full disk or a read-only file system, the
// walk-through takes no file the earlier run left for its own: the step that failed is named with
// what told the failure, and the run ends with 1.
TEST(Walkthrough, ARunIntoAFolderItCannotWriteNamesTheStepThatFailed) {
    const platform::testing::TempDir dir("tavrin-walk-again");
    const auto walk = [](const fs::path& out) {
        return platform::testing::run_program(
            "QT_QPA_PLATFORM=offscreen " TAVRIN_WALKTHROUGH " --out '" + out.string() + "' 2>&1");
    };
    const auto good = walk(dir.path / "good");
    if (good.exitCode == 77)
        GTEST_SKIP() << "no private network namespace: " << good.out;
    ASSERT_EQ(good.exitCode, 0) << good.out;
    const struct {
        const char* name;
        // Puts the good run's files in place and spoils the folder.
        std::function<bool(const fs::path& good, const fs::path& folder)> spoil;
        std::string told;
    } places[] = {
        // The earlier images go at the start: the others leave too little room for a new one.
        {"full",
         [](const fs::path& from, const fs::path& folder) {
             for (const char* name : {"kr7.xml", "kr7.html", "walkthrough.pvcfg", "config", "data"})
                 fs::copy(from / name, folder / name, fs::copy_options::recursive);
             platform::testing::fill_file_system(folder);
             return true;
         },
         "(BMP saved) failed: cannot write " + (dir.path / "full" / "images").string()},
        {"read-only",
         [](const fs::path& from, const fs::path& folder) {
             fs::copy(from, folder, fs::copy_options::recursive);
             return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         },
         "(main dialog) failed: Unable to write the file " +
             (dir.path / "read-only" / "data").string()},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const fs::path folder = dir.path / place.name;
        fs::create_directory(folder);
        const platform::testing::SmallFileSystem small(folder, "4m");
        if (!small.mounted())
            GTEST_SKIP() << small.why_not();
        ASSERT_TRUE(place.spoil(dir.path / "good", folder)) << std::strerror(errno);
        const auto again = walk(folder);
        EXPECT_EQ(again.exitCode, 1) << again.out;
        EXPECT_NE(again.out.find(place.told), std::string::npos) << again.out;
        EXPECT_EQ(again.out.find("steps ok"), std::string::npos) << again.out;
    }
}

} // namespace
