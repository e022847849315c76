// Two programs on the serial ports of one camsim: the program that opened a camera and a
// conveyer controller keeps them for itself while a camtest started beside it is refused with
// the port in use named, and every value it reads while camtest tries is its own.
#include "platform/run_program.h"
#include "simulators/camsim_process.h"
#include "vzcam/vzcam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

namespace {

using platform::testing::run_program;

std::string value(int port, const char* path) {
    char text[64] = {};
    const StatusCode s =
        vzDevice_GetProperty_String(port, vzProperty_ParseName(port, path), text, sizeof text);
    return s < 0 ? "error " + std::to_string(s) : text;
}

platform::testing::ProgramRun camtest(const std::string& ports, const std::string& args) {
    return run_program("env SERLINK_PORTS=" + ports + " SERLINK_SIMULATED= " VZ_CAMTEST " " + args +
                       " 2>&1");
}

TEST(SharedPort, ASecondProgramIsRefusedWhileTheFirstKeepsReadingItsValues) {
    const simulators::testing::CamsimProcess sim(VZ_CAMSIM, {"tesk_k5_g9", "trundle"});
    ASSERT_FALSE(sim.ports().empty());
    const std::string camera_port = sim.path("tesk_k5_g9");
    const std::string conveyer_port = sim.path("trundle");
    ::setenv("SERLINK_PORTS", sim.ports().c_str(), 1);
    ::setenv("SERLINK_SIMULATED", "", 1);
    int count = 0;
    ASSERT_EQ(vzPortInit(&count), 0);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(vzDeviceOpen(0), 0);
    ASSERT_EQ(vzDeviceOpen(1), 0);
    ASSERT_GE(vzDevice_SetProperty_String(0, vzProperty_ParseName(0, "ExposureTime"), "5.5"), 0);
    ASSERT_GE(vzDevice_SetProperty_String(1, vzProperty_ParseName(1, "DirectionDelay"), "100"), 0);

    // camtest on each port, while this program goes on reading both devices.
    auto on_camera = std::async(std::launch::async, [&] { return camtest(camera_port, "0"); });
    auto on_conveyer =
        std::async(std::launch::async, [&] { return camtest(conveyer_port, "0 ConveyerMode"); });
    for (auto* run : {&on_camera, &on_conveyer}) {
        while (run->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ASSERT_EQ(value(0, "ExposureTime"), "5.5000");
            ASSERT_EQ(value(0, "CameraName"), "Tesk-K5-g9");
            ASSERT_EQ(value(1, "DirectionDelay"), "100.0064");
            ASSERT_EQ(value(1, "CameraName"), "Conveyer Control");
        }
    }
    const struct {
        platform::testing::ProgramRun run;
        std::string port;
    } refused[] = {{on_camera.get(), camera_port}, {on_conveyer.get(), conveyer_port}};
    for (const auto& r : refused) {
        EXPECT_EQ(r.run.exitCode, 1) << r.run.out;
        EXPECT_NE(r.run.out.find("serlink: " + r.port + ": port in use"), std::string::npos)
            << r.run.out;
        // camtest's own words name the port and the cause, not a missing camera.
        EXPECT_NE(r.run.out.find("Port 0 (" + r.port +
                                 ") could not be opened: port in use (another program has it "
                                 "open).\nEnd that program"),
                  std::string::npos)
            << r.run.out;
        EXPECT_EQ(r.run.out.find("SERLINK_SIMULATED=tesk_k5_g9"), std::string::npos)
            << "no advice to use simulated devices\n"
            << r.run.out;
    }
    EXPECT_EQ(value(0, "ExposureTime"), "5.5000");
    EXPECT_EQ(value(1, "DirectionDelay"), "100.0064");

    // Once closed, the ports are free for the next program, which finds what the first wrote.
    EXPECT_EQ(vzDeviceClose(0), 0);
    EXPECT_EQ(vzDeviceClose(1), 0);
    const auto after = camtest(camera_port, "0 ExposureTime");
    EXPECT_EQ(after.exitCode, 0) << after.out;
    EXPECT_NE(after.out.find("\nValue: 5.5000\n"), std::string::npos) << after.out;
}

} // namespace
