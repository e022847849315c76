// vzdevice_demo where its files cannot go: a folder that cannot be made, and a file system too
// full for its files. Each run ends with 1 and a line naming the file and the reason.
#include "platform/run_program.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using platform::testing::run_program;

TEST(VzdeviceDemo, FilesThatCannotBeWrittenAreNamedWithTheirReason) {
    platform::testing::TempDir dir("vzdevice-demo");
    // The demo's run into `folder`: it ends with 1 and names the file and the reason.
    auto expect_failure = [](const std::string& folder, const std::string& line) {
        const auto run = run_program(VZDEVICE_DEMO " " + folder + " 2>&1");
        if (run.exitCode == 77)
            return false;
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
        return true;
    };
    std::ofstream(dir / "plain") << "x";
    if (!expect_failure(dir / "plain", "vzdevice_demo: cannot make the folder " + dir / "plain" +
                                           ": Not a directory"))
        GTEST_SKIP() << "no private network namespace for the demo";
    // A file system of a few kilobytes, full before the configuration.
    std::filesystem::create_directory(dir.path / "full");
    const platform::testing::SmallFileSystem small(dir.path / "full", "4k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    EXPECT_TRUE(expect_failure(dir / "full", "vzdevice_demo: saving the configuration to " +
                                                 dir / "full" +
                                                 "/camera.cfg failed: No space left on device"));
}

} // namespace
