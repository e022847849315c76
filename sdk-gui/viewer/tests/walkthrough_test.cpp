// vzviewer_walkthrough run again into the folder of a good run that it can no longer write (a
// full disk, a read-only file system): it does not take the earlier run's files for its own, and
// names the step whose save failed.
#include "platform/run_program.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(Walkthrough, ARunIntoAFolderItCannotWriteNamesTheStepThatFailed) {
    const platform::testing::TempDir dir("vzviewer-walkthrough-again");
    const auto walk = [](const fs::path& out) {
        return platform::testing::run_program(
            "QT_QPA_PLATFORM=offscreen " VZVIEWER_WALKTHROUGH " --out '" + out.string() + "' 2>&1");
    };
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> spoil; // after the good run
    } places[] = {
        {"full",
         [](const fs::path& folder) {
             platform::testing::fill_file_system(folder);
             return true;
         }},
        {"read-only",
         [](const fs::path& folder) {
             return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         }},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const fs::path folder = dir.path / place.name;
        fs::create_directory(folder);
        const platform::testing::SmallFileSystem small(folder, "4m");
        if (!small.mounted())
            GTEST_SKIP() << small.why_not();
        const auto good = walk(folder);
        if (good.exitCode == 77)
            GTEST_SKIP() << "no private network: " << good.out;
        ASSERT_EQ(good.exitCode, 0) << good.out;
        ASSERT_TRUE(place.spoil(folder)) << std::strerror(errno);
        const auto again = walk(folder);
        EXPECT_EQ(again.exitCode, 1) << again.out;
        EXPECT_NE(again.out.find("(image saved) failed: "), std::string::npos) << again.out;
        EXPECT_EQ(again.out.find("steps ok"), std::string::npos) << again.out;
    }
}

} // namespace
