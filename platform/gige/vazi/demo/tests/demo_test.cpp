// vazi_layer_demo as its user runs it: a whole run, quiet but for its results, and told to keep
// its files where no folder can be made, it says so, with the folder and the reason, and ends with
// 1 before it runs a check.
#include "platform/run_program.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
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

// A whole run as the README shows it: its checks pass, it says so last, it keeps its files, and
// it prints nothing on standard error (the image library's reading of frame.tiff included).
TEST(VaziLayerDemo, ASuccessfulRunSaysSoAndNothingElseOnStandardError) {
    platform::testing::TempDir dir("vazi-demo");
    const auto run = platform::testing::run_program(VAZI_LAYER_DEMO " --out " + dir / "out" +
                                                    " 2>" + dir / "err");
    if (run.exitCode == 77)
        GTEST_SKIP() << "no private network namespace for the demo";
    std::ifstream err_file(dir / "err");
    const std::string err{std::istreambuf_iterator<char>(err_file), {}};
    EXPECT_EQ(run.exitCode, 0) << run.out << err;
    EXPECT_TRUE(std::regex_search(platform::testing::last_line(run.out),
                                  std::regex("^vazi_layer_demo: [0-9]+ checks ok$")))
        << run.out;
    EXPECT_EQ(err, "");
    for (const char* name : {"frame.bmp", "frame.bin", "frame.tiff"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / ("out/" + std::string(name)))) << name;
}

} // namespace
