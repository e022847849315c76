// vzdevice_demo where its files cannot go: a folder that cannot be made, and a file system too
// full for its files. Each run ends with 1 and a line naming the file and the reason.
#include "platform/run_program.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using platform::testing::run_program;

TEST(VzdeviceDemo, FilesThatCannotBeWrittenAreNamedWithTheirReason) {
    platform::testing::TempDir dir("vzdevice-demo");
    std::ofstream(dir / "plain") << "x";
    const struct {
        std::string command;
        std::string line;
    } cases[] = {
        {VZDEVICE_DEMO " " + dir / "plain", "vzdevice_demo: cannot make the folder " +
                                                 dir / "plain" + ": Not a directory"},
        // A file system of a few kilobytes of the run's own, full before the configuration.
        {"unshare -rm sh -c 'mount -t tmpfs -o size=4k tmpfs \"$0\" && exec " VZDEVICE_DEMO
         " \"$0\"' " + dir / "full",
         "vzdevice_demo: saving the configuration to " + dir / "full" +
             "/camera.cfg failed: No space left on device"},
    };
    std::filesystem::create_directory(dir.path / "full");
    for (const auto& c : cases) {
        const auto run = run_program(c.command + " 2>&1");
        if (run.exitCode == 77)
            GTEST_SKIP() << "no private network namespace for the demo";
        if (c.command.rfind("unshare", 0) == 0 && run.out.find("vzdevice_demo:") == std::string::npos)
            GTEST_SKIP() << "no mount namespace for a small file system: " << run.out;
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    }
}

} // namespace
