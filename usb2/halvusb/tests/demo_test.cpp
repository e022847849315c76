// The driver demo run as a program: every stream kind on two boards without a corrupt frame.
#include "platform/run_program.h"

#include <gtest/gtest.h>

TEST(HalvusbDemo, RunsEveryStreamKindWithoutACorruptFrame) {
    const auto run = platform::testing::run_program(HALVUSB_DEMO " 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(platform::testing::last_line(run.out),
              "halvusb_demo: 5 stream kinds, 250 frames, 0 corrupt");
    EXPECT_NE(run.out.find("2 board(s)"), std::string::npos) << run.out;
}
