#include "platform/run_program.h"

#include <gtest/gtest.h>

TEST(Usb2boardDemo, ListsLoadsWritesAndEchoes) {
    const auto run = platform::testing::run_program(USB2BOARD_DEMO " 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(platform::testing::last_line(run.out),
              "usb2board_demo: 2 boards, FPGA loaded in 3 chunks, 32 serial bytes echoed");
    EXPECT_NE(run.out.find("board 1: serial VZ0002, firmware 278"), std::string::npos) << run.out;
}
