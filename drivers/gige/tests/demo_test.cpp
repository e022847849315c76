// gige3d_demo with a configuration file the driver does not apply (a FIFO, 2 MiB of random
// bytes, a missing file): the driver says why on the standard error stream, naming the file, and
// the demo ends with exit code 1 instead of grabbing as though it had been applied.
#include "platform/run_program.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>

namespace {

TEST(Gige3dDemo, AConfigurationFileTheDriverDoesNotApplyEndsItWithAFailure) {
    const platform::testing::TempDir dir("gige3d-demo-config");
    const std::string fifo = dir / "camera.pvcfg", random = dir / "random.pvcfg",
                      missing = dir / "missing.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        std::string bytes(2 << 20, '\0');
        std::mt19937 generator(3);
        for (char& c : bytes)
            c = static_cast<char>(generator());
        std::ofstream(random, std::ios::binary) << bytes;
    }
    const struct {
        std::string file, said;
    } cases[] = {
        {fifo, "Error opening file \"" + fifo + "\": not a regular file"},
        {random, "Error reading file \"" + random +
                     "\": no saved configuration (no line names a camera's <mac>): nothing "
                     "restored"},
        {missing, "Error opening file \"" + missing + "\": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string config = "ip=127.0.0.1|configfile=" + c.file;
        // Ended by `timeout` should it block on the FIFO, so that a hang shows as a failure.
        const auto run =
            platform::testing::run_program("timeout 60 " GIGE3D_DEMO " '" + config + "' 2>&1");
        if (run.exitCode == 77)
            GTEST_SKIP() << run.out;
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find(c.said + "\n"), std::string::npos) << run.out;
        EXPECT_NE(
            run.out.find("gige3d_demo: the driver did not apply the configuration file of \"" +
                         config + "\" (said above)\n"),
            std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find(" frames, "), std::string::npos) << run.out;
    }
}

} // namespace
