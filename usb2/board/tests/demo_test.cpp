// The whole demo program on its own boards and on the boards VZ_USB2_SIMULATED asks for: its last
// line and its exit code tell the same outcome.
#include "platform/run_program.h"

#include <gtest/gtest.h>

TEST(Usb2boardDemo, ListsLoadsWritesAndEchoesOnTheBoardsAskedFor) {
    struct Case {
        const char* environment;
        int exit_code;
        int boards;
        const char* last_line;
    };
    const Case cases[] = {
        {"env -u VZ_USB2_SIMULATED", 0, 2,
         "usb2board_demo: 2 boards, FPGA loaded in 3 chunks, 32 serial bytes echoed"},
        {"env VZ_USB2_SIMULATED=1", 0, 1,
         "usb2board_demo: 1 boards, FPGA loaded in 3 chunks, 32 serial bytes echoed"},
        {"env VZ_USB2_SIMULATED=3", 0, 3,
         "usb2board_demo: 3 boards, FPGA loaded in 3 chunks, 32 serial bytes echoed"},
        {"env VZ_USB2_SIMULATED=16", 0, 16,
         "usb2board_demo: 16 boards, FPGA loaded in 3 chunks, 32 serial bytes echoed"},
        // 0 switches the simulated boards of the variable off: the demo's own two, as unset.
        {"env VZ_USB2_SIMULATED=0", 0, 2,
         "usb2board_demo: 2 boards, FPGA loaded in 3 chunks, 32 serial bytes echoed"},
        {"env VZ_USB2_SIMULATED=17", 2, 0,
         "usb2board_demo: VZ_USB2_SIMULATED='17' is not a number of simulated boards (1 to 16; 0, "
         "empty or unset selects none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        const auto run = platform::testing::run_program(std::string(c.environment) + " " +
                                                        USB2BOARD_DEMO + " 2>&1");
        EXPECT_EQ(run.exitCode, c.exit_code) << run.out;
        EXPECT_EQ(platform::testing::last_line(run.out), c.last_line);
        // The second board, where there is one, answers with an older firmware.
        EXPECT_EQ(run.out.find("board 1: serial VZ0002, firmware 278") != std::string::npos,
                  c.boards > 1)
            << run.out;
    }
}
