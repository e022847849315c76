// vazi_layer_demo told to keep its files where no folder can be made: it says so, with the
// folder and the reason, and ends with 1 before it runs a check.
#include "platform/run_program.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

TEST(VaziLayerDemo, AnOutputFolderThatCannotBeMadeIsNamed) {
    platform::testing::TempDir dir("vazi-demo");
    std::ofstream(dir / "plain") << "x";
    for (const std::string& out : {dir / "plain", dir / "plain" + "/sub"}) {
        const auto run = platform::testing::run_program(VAZI_LAYER_DEMO " --out " + out + " 2>&1");
        if (run.exitCode == 77)
            GTEST_SKIP() << "no private network namespace for the demo";
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find("vazi_layer_demo: cannot make the folder " + out + ": "),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("checks"), std::string::npos) << run.out;
    }
}

} // namespace
