// State and acquisition control: opening, the update hold and its acquisition stop, resets through
// the command word, acquisition commands, activity rules and the bounded waits, and a camera whose
// line hangs up while it restarts.
#include "model_testing/camtest.h"
#include "platform/serlink.h"
#include "quorv_fixture.h"
#include "simulators/mcam_models.h"
#include "simulators/pty_device.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

using namespace quorv_testing;

TEST(QuorvThroughCamtest, PrintsItsNames) {
    model_testing::expect_camtest_names(VZ_CAMTEST, "quorv_b3u_s8_g7", "Quorv-B3U-S8-g7",
                                        "D_quorv_b3u_s8_g7", "quorv_b3u_s8_g7_wdr.xrc");
}

// Every case is a separate run of the program that starts from the camera's defaults: the frame
// rate still belongs to the 10 ms exposure although the case before it set 5 ms. Width 100 comes
// back as 96, the multiple of 32 below it.
TEST(QuorvThroughCamtest, ReadsAndWritesTimingWindowAndRegions) {
    const struct {
        const char* args;
        const char* shown;
    } cases[] = {
        {"0 ExposureTime", "Value: 10.0000\n"},
        {"0 ExposureTime 5", "Warning: Setting of this property affected another property\n"
                             "Value: 5.0000\n"},
        // 10 ms exposure and its read-out: 11.194 ms a frame.
        {"0 AcquisitionFrameRate", "Value: 89.3307\n"},
        {"0 Window.W 100", "Value: 96\n"},
        {"0 MROI.Enable 1", "Value: 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string out = model_testing::run_camtest(VZ_CAMTEST, "quorv_b3u_s8_g7", c.args);
        EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    }
}

// The limits follow from the clock: 2^24 cycles at 50 MHz last about 335.5 ms and 2^32 cycles
// about 85899.3 ms. So 336 and 85900 are refused, while 85899 is still accepted.
TEST_F(QuorvTest, OpensWithItsClocksAndLimits) {
    // 50 MHz: the 24-bit and 32-bit cycle registers hold 335 ms and 85899 ms.
    EXPECT_EQ(set_float("ExposureTime", 336.0f), -994);
    EXPECT_EQ(set_float("Timer0.Duration", 85900.0f), -994);
    EXPECT_EQ(set_float("Timer0.Duration", 85899.0f), 6);
    EXPECT_EQ(get_int("Header.ResolutionX"), 640);
    // Opening takes the update hold as well and must have given it back by now.
    EXPECT_FALSE(camera->hold_taken());
    EXPECT_EQ(camera->peek32(0x8), 1u);
}

// All writes of the change have to lie between the 0 and the 1 written to register 0x8, hence the
// checks on the first and last write. The exposure itself is 5 ms * 50000 cycles = 250000.
TEST_F(QuorvTest, OneHoldAroundATimingChange) {
    ASSERT_EQ(set_float("ExposureTime", 5.0f), 6);
    const Writes w = sent();
    EXPECT_EQ(values_at(w, 0x8), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(w.front(), (std::pair<uint32_t, uint32_t>{0x8, 0}));
    EXPECT_EQ(w.back(), (std::pair<uint32_t, uint32_t>{0x8, 1}));
    // No acquisition ran: nothing stopped, nothing restarted.
    EXPECT_TRUE(values_at(w, 0x804).empty());
    EXPECT_EQ(camera->peek32(0x200), 250000u);
}

// The register poked here makes the plug-in see a running acquisition, and the delayed stop makes
// it wait. The order needed is hold, stop, release, restart; a restart before the release would
// run while the update is still held back.
TEST_F(QuorvTest, HoldStopsARunningAcquisitionAndRestartsIt) {
    camera->poke32(0x81C, 0x0A);
    camera->set_stop_delay_ms(20);
    ASSERT_EQ(set_float("ExposureTime", 5.0f), 6);
    const Writes w = sent();
    const size_t stop = index_of(w, 0x804, 2), release = index_of(w, 0x8, 1),
                 restart = index_of(w, 0x804, 1);
    // index_of gives the list's size for a write that is missing, so stop and restart are compared
    // with the size to prove that they were really sent.
    ASSERT_LT(stop, w.size());
    EXPECT_LT(index_of(w, 0x8, 0), stop);
    EXPECT_LT(stop, release);
    EXPECT_LT(release, restart);
    EXPECT_LT(restart, w.size());
}

// The wait for the acquisition to stop is bounded, so a camera that never reports it gives a
// timeout status and not a hang.
TEST_F(QuorvTest, AStopThatNeverEndsTimesOut) {
    camera->poke32(0x81C, 0x0A);
    camera->set_stop_delay_ms(simulators::mcam::kNever);
    EXPECT_EQ(set_float("ExposureTime", 5.0f), -1019);
}

// Bit 6 asks for Counter2 only, so exactly one counter reset is written, and it comes before the
// start so that the counter begins with the acquisition. The mode property is inactive for as long
// as the acquisition runs.
TEST_F(QuorvTest, AcquisitionStartResetsTheCountersAskedFor) {
    camera->poke32(0x20000008, 1u << 6); // Counter2.AcquisitionStartReset
    sent();
    ASSERT_EQ(command("Acquisition.AcquisitionStart"), 6);
    const Writes w = sent();
    EXPECT_EQ(w, (Writes{{0xB34, 2}, {0x804, 1}}));
    EXPECT_TRUE(inactive("Acquisition.AcquisitionMode"));
    // Running already: nothing is reset or started.
    EXPECT_EQ(command("Acquisition.AcquisitionStart"), 0);
    EXPECT_TRUE(sent().empty());
    ASSERT_EQ(command("Acquisition.AcquisitionStop"), 6);
    EXPECT_EQ(values_at(sent(), 0x804), (std::vector<uint32_t>{2}));
    EXPECT_FALSE(inactive("Acquisition.AcquisitionMode"));
}

// Each command must reach the camera once with its own code and leave no update hold behind. Both
// resets return 32, while storing the defaults returns 0.
TEST_F(QuorvTest, ResetsThroughTheCommandWord) {
    struct Case {
        const char* property;
        uint32_t code;
        StatusCode result;
    } cases[] = {{"Reset", 255, 32}, {"FactoryReset", 253, 32}, {"StoreDefaults", 254, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        const size_t before = camera->commands().size();
        EXPECT_EQ(command(c.property), c.result);
        ASSERT_EQ(camera->commands().size(), before + 1);
        EXPECT_EQ(camera->commands().back(), c.code);
        EXPECT_FALSE(camera->hold_taken());
    }
    // The re-read touches nothing on the line.
    sent();
    EXPECT_EQ(command("ReReadAll"), 32);
    EXPECT_TRUE(camera->received().empty());
}

// The camera's pseudo-terminal hangs up after it took a reset, a factory reset or a store and
// while the plug-in waits for it to answer again: the wait ends at once, on the virtual clock
// well before its 30 s bound, with the port library's code for a device that went away.
TEST(QuorvOnALine, ADeviceThatGoesAwayWhileItRestartsEndsTheWaitAtOnce) {
    const struct {
        const char* property;
        uint8_t code;
    } cases[] = {{"Reset", 255}, {"FactoryReset", 253}, {"StoreDefaults", 254}};
    // The plug-in is loaded by hand because the fixture's simulated camera is not connected
    // through a real terminal device, which this test needs in order to hang up.
    platform::dynload::Library lib("quorv_b3u_s8_g7.dll");
    ASSERT_TRUE(lib.is_loaded()) << platform::dynload::last_error();
    const auto port_init = lib.function<decltype(&vzPortInit)>("vzPortInit");
    const auto open = lib.function<decltype(&vzDeviceOpen)>("vzDeviceOpen");
    const auto close = lib.function<decltype(&vzDeviceClose)>("vzDeviceClose");
    const auto parse = lib.function<decltype(&vzProperty_ParseName)>("vzProperty_ParseName");
    const auto set = lib.function<decltype(&vzDevice_SetProperty)>("vzDevice_SetProperty");
    ASSERT_TRUE(port_init && open && close && parse && set);
    const auto* image = simulators::mcam::find_model("quorv_b3u_s8_g7");
    ASSERT_NE(image, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        platform::clock::VirtualClockScope clock{1000};
        // The M-link write of the command word, then the ping of the wait.
        Bytes hang_up_on{0x63, 0x00, 0x00, 0x00, 0x20, c.code, 0x00, 0x00, 0x00};
        // The checksum covers everything after the first byte and is appended low byte first. The
        // line hangs up only after this whole sequence, so the command itself still arrives and
        // the failure falls into the wait that follows.
        const uint16_t crc =
            simulators::ecam::crc16(0xFFFF, hang_up_on.data() + 1, hang_up_on.size() - 1);
        hang_up_on.push_back(static_cast<uint8_t>(crc));
        hang_up_on.push_back(static_cast<uint8_t>(crc >> 8));
        hang_up_on.push_back(0x01);
        auto camera = std::make_unique<simulators::mcam::QuorvCamera>(*image);
        // Taken before the camera is moved into the line, since the unique pointer is null
        // afterwards. The baud callback uses it while the line owns the camera.
        auto* device = camera.get();
        simulators::testing::PtyDevice line(
            std::move(camera), [device] { return device->baud(); }, hang_up_on);
        ASSERT_FALSE(line.path().empty());
        setenv("SERLINK_PORTS", line.path().c_str(), 1);
        setenv("SERLINK_SIMULATED", "", 1);
        int ports = 0;
        ASSERT_EQ(port_init(&ports), 0);
        ASSERT_EQ(open(0), 0);
        // The clock is read after opening, so only the time spent in the command is measured.
        const uint64_t before = clock.now();
        VZValue v{};
        v.type = VZ_COMMAND;
        EXPECT_EQ(set(0, parse(0, c.property), &v), SERLINK_E_GONE);
        EXPECT_TRUE(line.hung_up());
        EXPECT_LT(clock.now() - before, 2000u) << "waited for a camera that went away";
        int error = 0;
        // The system error is still available from the port library, which shows that the line's
        // hang-up ended the wait and not a timeout.
        EXPECT_EQ(GetComError(0, &error, nullptr, nullptr), 0);
        EXPECT_EQ(error, EIO);
        close(0);
    }
    unsetenv("SERLINK_PORTS");
}

// With regions on, the row registers hold what the regions gave them: the first start row, 10, is
// rounded down to 8. The full window, Y 0 and height 512, has to be written before the reset
// command.
TEST_F(QuorvTest, ResetWithRegionsOnRestoresTheWindowFirst) {
    camera->regions()[0] = {10, 20};
    camera->regions()[1] = {100, 50};
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    ASSERT_EQ(camera->peek32(0x250), 8u);
    sent();
    ASSERT_EQ(command("Reset"), 32);
    const Writes w = sent();
    const size_t restore_y = index_of(w, 0x250, 0), restore_h = index_of(w, 0x254, 512),
                 reset = index_of(w, 0x20000000, 255);
    // A restore write that is missing would get the list's size as its position and fail here too.
    EXPECT_LT(restore_y, reset);
    EXPECT_LT(restore_h, reset);
}

// The port is first moved to 115200 so that the switch down to 9600 for the command and the way
// back can both be seen.
TEST_F(QuorvTest, BoardResetSendsItsCommandAt9600AndReturnsToTheRate) {
    ASSERT_EQ(api.vzSetBaudRate(0, 115200), 0);
    camera->clear_log();
    ASSERT_EQ(command("BoardReset"), 32);
    int baud = 0;
    ASSERT_EQ(api.vzGetBaudRate(0, &baud), 0);
    EXPECT_EQ(baud, 115200);
    EXPECT_EQ(camera->baud(), 115200);
    // The command word's frame went at 9600 baud.
    const auto& log = camera->log();
    const Bytes command{0x63, 0x00, 0x00, 0x00, 0x20, 252, 0, 0, 0};
    bool found = false;
    // Searches the byte log for the command frame, counting only bytes sent to the camera. The
    // rate is recorded with each byte, so the first byte of the match tells at which rate the
    // frame left.
    for (size_t i = 0; i + command.size() <= log.size() && !found; ++i) {
        bool match = true;
        for (size_t k = 0; k < command.size() && match; ++k)
            match = log[i + k].to_camera && log[i + k].byte == command[k];
        if (match) {
            found = true;
            EXPECT_EQ(log[i].baud, 9600);
        }
    }
    EXPECT_TRUE(found);
}

// The endless stop makes the first change fail while its hold is taken. If that state outlived the
// session, the next one could skip its own hold or restart an acquisition it never stopped.
TEST_F(QuorvTest, AHoldLeftByAFailedStepIsNotTakenIntoTheNextSession) {
    camera->poke32(0x81C, 0x0A);
    camera->set_stop_delay_ms(simulators::mcam::kNever);
    ASSERT_EQ(set_float("ExposureTime", 5.0f), -1019);
    close();
    ASSERT_NO_FATAL_FAILURE(load("quorv_b3u_s8_g7"));
    ASSERT_NO_FATAL_FAILURE(open());
    // The new session holds and releases its own updates and starts no acquisition.
    EXPECT_EQ(camera->holds(), 1);
    EXPECT_EQ(camera->updates(), 1);
    EXPECT_FALSE(camera->acquiring());
}

// Here the line stays up but the camera never answers, so the wait runs to its bound and ends with
// the timeout status.
TEST_F(QuorvTest, ACameraThatStaysQuietAfterAResetTimesOut) {
    camera->set_reboot_ms(simulators::mcam::kNever);
    EXPECT_EQ(command("Reset"), -1019);
}

// Checks the rules on both sides of a switch: frame time needs the frame-rate control, the pixel
// thresholds need automatic mode off, the LUT rectangles need the region LUT, and the bit shift
// needs binning in at least one direction.
TEST_F(QuorvTest, RulesFollowModesAndSwitches) {
    EXPECT_TRUE(inactive("AcquisitionFrameTime")); // frame-rate control off
    EXPECT_FALSE(inactive("ExposureTime"));
    ASSERT_EQ(set_bool("EnAcquisitionFrameRate", 1), 6);
    EXPECT_FALSE(inactive("AcquisitionFrameTime"));
    EXPECT_FALSE(inactive("AcquisitionFrameRateMode"));
    EXPECT_FALSE(inactive("Correction.HotPixelThreshold"));
    ASSERT_EQ(set_bool("Correction.AutoThreshold", 1), 6);
    EXPECT_TRUE(inactive("Correction.HotPixelThreshold"));
    EXPECT_TRUE(inactive("Correction.ColdPixelThreshold"));
    EXPECT_TRUE(inactive("LUT0.X")); // region LUT off
    ASSERT_EQ(set_bool("LUT.EnRegionLUT", 1), 6);
    EXPECT_FALSE(inactive("LUT1.Max"));
    EXPECT_TRUE(inactive("Binning.Bitshift"));
    ASSERT_EQ(set_int("Binning.X", 1), 6);
    EXPECT_FALSE(inactive("Binning.Bitshift"));
}

// Status 6 makes the caller read the properties again; the values are fetched by those reads and
// not by the command.
TEST_F(QuorvTest, UpdateCommandsOnlyAskForARead) {
    for (const char* p :
         {"AcquisitionStatus.Update", "Counter1.Update", "Timer3.Update", "Average.Update",
          "VoltageMonitoring.Update", "ADCMess.AdcMessUpdate", "Correction.Update", "TEC.UpdateRaw",
          "Window.InterfaceUpdate", "Temperature.Update", "PowerDown.Update"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(command(p), 6);
    }
    // Checked once after the loop, so a write by any command in the list would show.
    EXPECT_TRUE(sent().empty());
}

} // namespace
