// The tesk_k5_g9 plug-in loaded as programs load it, against the simulated Tesk-K5-g9 camera on
// a serlink port: tree, exposure and frame timing to the last digit, the update hold, resets and
// store defaults.
#include "model_testing/model_plugin_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using model_testing::Bytes;
using model_testing::le;
using model_testing::Transfer;
using model_testing::transfers;
using model_testing::W;
using model_testing::writes;
using simulators::ecam_models::ModelCamera;

// Camera settings applied to the power-up image before the port is opened.
struct CameraSetup {
    int fpga_major = 2;
    int fpga_minor = 3;
    bool interleave = false;
    int correction_mode = 0;
    bool timing_example = false; // window 1312 x 1082, line pause 8, preload 10, delay 5, reset 20
};

class TeskK5G9Test : public model_testing::ModelPluginTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(load("tesk_k5_g9")); }

    void open(const CameraSetup& s = CameraSetup{}) {
        camera->poke(0x2, {static_cast<uint8_t>(s.fpga_major), static_cast<uint8_t>(s.fpga_minor)});
        camera->poke(0xA, {static_cast<uint8_t>(s.interleave)});
        camera->poke(0x83, {static_cast<uint8_t>(s.correction_mode)});
        if (s.timing_example) {
            camera->poke(0x13, le(0, 2));    // ROI.X0
            camera->poke(0x17, le(1311, 2)); // ROI.X1
            camera->poke(0x15, le(0, 2));    // ROI.Y0
            camera->poke(0x19, le(1081, 2)); // ROI.Y1
            camera->poke(0x20, {8});         // line pause
            camera->poke(0x29, {10});        // preload
            camera->poke(0x28, {5});         // read delay
            camera->poke(0x2D, le(20, 2));   // reset cycles
        }
        ASSERT_NO_FATAL_FAILURE(ModelPluginTest::open());
    }
};

TEST_F(TeskK5G9Test, OpensWithTheTreeAndTheLimitsOfTheExposureClock) {
    open();
    EXPECT_EQ(get_text("CameraName"), "Tesk-K5-g9");
    EXPECT_EQ(get_text("DLLName"), "tesk_k5_g9.dll");
    EXPECT_EQ(get_text("XMLDialog"), "D_tesk_k5_g9");
    EXPECT_EQ(get_text("XMLResource"), "tesk_k5_g9_wdr.xrc");
    VZValue v{};
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("Window.W.Max"), &v), 0);
    EXPECT_EQ(v.value.i, 1248);
    // 60 MHz exposure clock (80 MHz pixel clock x 3/4): 279.0 ms, 16,739,999 cycles.
    EXPECT_EQ(get_float("ExposureTime.Max"), 279.0f);
    EXPECT_EQ(get_float("FrameTime.Max"), 279.0f);
    EXPECT_EQ(get_float("FrameRateCFR.Min"), 3.5842295f);
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("Window.X"), &v), 0);
    EXPECT_EQ(v.value.i, 0);
    // The measured values start inactive.
    EXPECT_TRUE(inactive("FrameRate"));
    EXPECT_TRUE(inactive("Average.Value"));
    EXPECT_TRUE(inactive("MROI.Htot"));
}

TEST_F(TeskK5G9Test, ExposureMillisecondsToCyclesAndBack) {
    open();
    const struct {
        float ms;
        uint32_t cycles;
        float read_back;
    } cases[] = {
        {10.0f, 600000, 10.0f},
        {0.01f, 600, 0.0099999998f},
        {1.2345f, 74070, 74070.0f / 60000000.0f * 1000.0f},
        {279.0f, 16740000, 279.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(set_float("ExposureTime", c.ms), 6);
        EXPECT_EQ(reg(0x21, 3), c.cycles);
        EXPECT_EQ(get_float("ExposureTime"), c.read_back);
    }
    // Without constant frame rate the frame cycles stop at the 24-bit limit.
    EXPECT_EQ(reg(0x10, 3), 16739999u);
    // Below 0.01 ms the framework refuses the value; a cycle count below 100 the register does.
    EXPECT_EQ(set_float("ExposureTime", 0.005f), -994);
}

TEST_F(TeskK5G9Test, ClearCyclesFollowTheExposureUpToTheGradesCap) {
    open();
    EXPECT_EQ(set_float("ExposureTime", 1000.0f / 60000.0f), 6); // 1000 cycles
    EXPECT_EQ(reg(0x21, 3), 1000u);
    EXPECT_EQ(reg(0x26, 2), 999u);
    EXPECT_EQ(set_float("ExposureTime", 1.0f), 6);
    EXPECT_EQ(reg(0x26, 2), 1536u);
}

// The frame timing of a 1312 x 1082 window at 2 taps, 600,000 exposure cycles.
TEST_F(TeskK5G9Test, ReadoutAndFrameRateAsATable) {
    const struct {
        const char* name;
        int major, minor;
        bool interleave;
        int correction;
        float exposure_ms;
        uint32_t frame_cycles, reset_cycles, interleave_cycles;
        uint16_t clear_cycles;   // written to the camera before the rate is read; 0: as set
        uint32_t readout_cycles; // cycles of one frame that the rate comes from
        const char* rate;
    } cases[] = {
        {"plain, revision 1.20", 1, 20, false, 0, 10.0f, 600000 + 718497, 20, 0, 0, 600000 + 718497,
         "45.51"},
        {"plain, revision 2.3", 2, 3, false, 0, 10.0f, 600000 + 718500, 20, 0, 0, 600000 + 718500,
         "45.51"},
        {"correction, revision 1.20", 1, 20, false, 1, 10.0f, 600000 + 718511, 20, 0, 0,
         600000 + 718511, "45.51"},
        {"interleave, revision 1.20", 1, 20, true, 0, 10.0f, 725582, 4500, 124799, 0, 725582,
         "82.69"},
        {"interleave, revision 2.3", 2, 3, true, 0, 10.0f, 725582, 4500, 124797, 0, 725582,
         "82.69"},
        // 3000 cycles: the setter caps the clear cycles at 1536; with 2999 clear cycles in the
        // camera the readout is 726,017.
        {"interleave, short, rev 1.20", 1, 20, true, 0, 0.05f, 724554, 4500, 718466, 2999, 726017,
         "82.64"},
        {"interleave, short, rev 2.3", 2, 3, true, 0, 0.05f, 724554, 4500, 718466, 2999, 726017,
         "82.64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        CameraSetup s;
        s.fpga_major = c.major;
        s.fpga_minor = c.minor;
        s.interleave = c.interleave;
        s.correction_mode = c.correction;
        s.timing_example = true;
        open(s);
        EXPECT_EQ(set_float("ExposureTime", c.exposure_ms), 6);
        EXPECT_EQ(reg(0x10, 3), c.frame_cycles);
        EXPECT_EQ(reg(0x2D, 2), c.reset_cycles);
        if (c.interleave) {
            EXPECT_EQ(reg(0x2A, 3), c.interleave_cycles);
        }
        if (c.clear_cycles) {
            const Bytes clear = le(c.clear_cycles, 2);
            ASSERT_EQ(api.vzWrite(0, 0x26, clear.data(), 2), 0);
        }
        StatusCode status = 0;
        EXPECT_EQ(get_text("FrameRate", &status), c.rate);
        EXPECT_EQ(status, 7);
        EXPECT_EQ(get_float("FrameRateMax", &status),
                  60000000.0f / static_cast<float>(c.readout_cycles));
        EXPECT_EQ(status, 7);
    }
}

TEST_F(TeskK5G9Test, ExposureChangeGoesOutInOneUpdateHold) {
    open();
    EXPECT_EQ(set_float("ExposureTime", 5.0f), 6); // 300,000 cycles
    // The readout of the power-up window (1248 x 1082, 2 taps, line pause 8, preload 10, read
    // delay 5, reset 4500, revision 2.3): (624 + 8) x 1082 + 8 + 10 + 5 + 4500 + 9.
    const uint32_t ro = 632u * 1082u + 8u + 10u + 5u + 4500u + 9u;
    EXPECT_EQ(reg(0x10, 3), 300000u + ro);
    // Every read is served from the cache; only the changed registers and the hold go out.
    EXPECT_EQ(traffic(), (std::vector<Transfer>{W(0x4C, {0}), W(0x21, le(300000, 3)),
                                                W(0x10, le(300000 + ro, 3)), W(0x4C, {1})}));
    EXPECT_EQ(camera->applied_le(0x21, 3), 300000u);
    EXPECT_EQ(camera->applied_le(0x10, 3), 300000u + ro);
    EXPECT_FALSE(camera->hold_taken());

    // Constant frame rate: the setter takes the hold, and the exposure it calls keeps it taken
    // (one 0 and one 1 reach the update register).
    EXPECT_EQ(set_bool("Trigger.CFR", 1), 6);
    const auto t = writes(traffic());
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.front(), W(0x4C, {0}));
    EXPECT_EQ(t.back(), W(0x4C, {1}));
    int holds = 0;
    for (const auto& w : t)
        holds += w.address == 0x4C;
    EXPECT_EQ(holds, 2);
}

TEST_F(TeskK5G9Test, AFailingHandlerKeepsTheHoldUntilTheNextRelease) {
    open();
    camera->set_answer(0x21, simulators::ecam::kRefused);
    EXPECT_LT(set_float("ExposureTime", 5.0f), 0);
    EXPECT_TRUE(camera->hold_taken()); // as specified: the hold stays taken
    camera->set_answer(0x21, simulators::ecam::kAck);
    EXPECT_EQ(set_float("ExposureTime", 5.0f), 6);
    EXPECT_FALSE(camera->hold_taken());
    EXPECT_EQ(camera->applied_le(0x21, 3), 300000u);
}

TEST_F(TeskK5G9Test, FrameTimeAndConstantFrameRate) {
    CameraSetup s;
    s.timing_example = true;
    open(s);
    const uint32_t ro = 718500;
    EXPECT_TRUE(inactive("FrameTime"));
    EXPECT_EQ(set_bool("Trigger.CFR", 1), 6);
    EXPECT_FALSE(inactive("FrameTime"));
    EXPECT_FALSE(inactive("FrameRateCFR"));
    EXPECT_EQ(set_float("FrameTime", 50.0f), 6);
    EXPECT_EQ(reg(0x10, 3), 3000000u);
    EXPECT_EQ(get_text("FrameRate"), "20.00");
    // An exposure that no longer fits lengthens the frame to exposure plus readout.
    EXPECT_EQ(set_float("ExposureTime", 60.0f), 6);
    EXPECT_EQ(reg(0x10, 3), 3600000u + ro);
    EXPECT_EQ(get_float("FrameTime"), static_cast<float>(3600000 + ro) / 60000000.0f * 1000.0f);
    // A frame time shorter than exposure plus readout is raised to it, and the caller sees it.
    float applied = 0;
    EXPECT_EQ(set_float("FrameTime", 10.0f, &applied), 6);
    EXPECT_EQ(reg(0x10, 3), 3600000u + ro);
    EXPECT_EQ(applied, static_cast<float>(3600000 + ro) / 60000000.0f * 1000.0f);
    // The same through the rate: the caller gets the lower rate that was applied.
    EXPECT_EQ(set_float("FrameRateCFR", 1000.0f, &applied), 6);
    EXPECT_EQ(applied, 1000.0f / (static_cast<float>(3600000 + ro) / 60000000.0f * 1000.0f));
    EXPECT_EQ(get_float("FrameRateCFR"), applied);
    // With constant frame rate the exposure is cut so that the frame fits the 24-bit limit.
    EXPECT_EQ(set_float("ExposureTime", 279.0f, &applied), 6);
    EXPECT_EQ(reg(0x10, 3), 16739999u);
    EXPECT_EQ(reg(0x21, 3), 16739999u - ro);
    EXPECT_EQ(applied, static_cast<float>(16739999 - ro) / 60000000.0f * 1000.0f);
    EXPECT_EQ(command("UpdateFrameRate"), 6);
}

TEST_F(TeskK5G9Test, TriggeredCameraHasNoFrameRateText) {
    open();
    const uint8_t interface_trigger = 1;
    ASSERT_EQ(api.vzWrite(0, 0xC, &interface_trigger, 1), 0);
    StatusCode status = 0;
    EXPECT_EQ(get_text("FrameRate", &status), "N/A");
    EXPECT_EQ(status, 7);
}

TEST_F(TeskK5G9Test, RevisionsDecideTheRules) {
    const struct {
        int major, minor;
        bool frame_cycles_written, full_rules;
    } cases[] = {
        {1, 8, false, false}, // 1008: no frame cycles
        {1, 13, true, false}, // 1013: the short rules
        {1, 14, true, true},
        {66, 0, false, false}, // 66000 kept in 16 bits: 464
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.major * 1000 + c.minor);
        TearDown();
        SetUp();
        CameraSetup s;
        s.fpga_major = c.major;
        s.fpga_minor = c.minor;
        open(s);
        const uint32_t before = reg(0x10, 3);
        EXPECT_EQ(set_float("ExposureTime", 5.0f), 6);
        EXPECT_EQ(reg(0x10, 3) != before, c.frame_cycles_written);
        // Constant frame rate off: FrameTime is inactive only under the full rules.
        EXPECT_EQ(inactive("FrameTime"), c.full_rules);
        EXPECT_EQ(inactive("MROI.Htot"), c.full_rules);
    }
}

TEST_F(TeskK5G9Test, InterleaveMovesTheBlackLevelAndTheResetCycles) {
    CameraSetup s;
    s.timing_example = true;
    open(s);
    EXPECT_EQ(reg(0x71, 1), 32u);
    EXPECT_EQ(set_bool("Trigger.Interleave", 1), 6);
    EXPECT_EQ(reg(0x71, 1), 34u); // the user's 32 plus 2
    EXPECT_EQ(reg(0x2D, 2), 4500u);
    EXPECT_EQ(reg(0x2A, 3), 124797u);
    EXPECT_EQ(reg(0x10, 3), 725582u);
    EXPECT_EQ(set_bool("Trigger.Interleave", 0), 6);
    EXPECT_EQ(reg(0x71, 1), 32u);
    EXPECT_EQ(reg(0x2D, 2), 4500u);
}

TEST_F(TeskK5G9Test, StoreDefaultsKeepsTheCacheAndResetRestoresTheStoredSettings) {
    open();
    EXPECT_EQ(set_float("ExposureTime", 5.0f), 6);
    EXPECT_EQ(command("StoreDefaults"), 0);
    EXPECT_EQ(camera->commands().back(), ModelCamera::kStoreDefaults);
    camera->clear_log();
    EXPECT_EQ(get_float("ExposureTime"), 5.0f);
    EXPECT_TRUE(traffic().empty()); // served from the cache

    EXPECT_EQ(set_float("ExposureTime", 7.0f), 6);
    const uint64_t before = clock.now();
    EXPECT_EQ(command("Reset"), 32);
    EXPECT_GE(clock.now() - before, 1500u); // waited for the restart
    EXPECT_EQ(camera->restarts(), 1);
    EXPECT_EQ(get_float("ExposureTime"), 5.0f);
    EXPECT_EQ(command("FactoryReset"), 32);
    EXPECT_EQ(get_float("ExposureTime"), 10.0f);
    EXPECT_EQ(camera->commands().back(), ModelCamera::kFactoryReset);
}

TEST_F(TeskK5G9Test, ResetSwitchesTheRegionsOffBeforeTheCommand) {
    open();
    const uint8_t on = 1;
    ASSERT_EQ(api.vzWrite(0, 0x50, &on, 1), 0);
    clock.advance(100); // the camera is in region mode
    camera->clear_log();
    EXPECT_EQ(command("Reset"), 32);
    const auto t = writes(transfers(camera->received()));
    size_t regions_off = t.size(), reset = t.size();
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == W(0x50, {0}) && regions_off == t.size())
            regions_off = i;
        if (t[i] == W(0x800, {ModelCamera::kReset}))
            reset = i;
    }
    EXPECT_LT(regions_off, reset);
    EXPECT_LT(reset, t.size());
}

TEST_F(TeskK5G9Test, BoardResetSendsItsCommandAt9600AndReturnsToTheRate) {
    open();
    ASSERT_EQ(api.vzSetBaudRate(0, 115200), 0);
    camera->clear_log();
    EXPECT_EQ(command("BoardReset"), 32);
    int command_baud = 0;
    const auto& log = camera->log();
    for (size_t i = 0; i + 4 < log.size(); ++i)
        if (log[i].to_camera && log[i].byte == 0x61 && log[i + 1].byte == 0x00 &&
            log[i + 2].byte == 0x08 && log[i + 3].byte == ModelCamera::kBoardReset)
            command_baud = log[i + 3].baud;
    EXPECT_EQ(command_baud, 9600);
    int baud = 0;
    EXPECT_EQ(api.vzGetBaudRate(0, &baud), 0);
    EXPECT_EQ(baud, 115200);
    EXPECT_EQ(camera->baud(), 115200);
}

TEST_F(TeskK5G9Test, ACameraThatNeverComesBackEndsTheResetWithATimeOut) {
    open();
    camera->set_reboot_ms(simulators::ecam_models::kNever);
    const uint64_t before = clock.now();
    EXPECT_EQ(command("Reset"), -1019);
    EXPECT_GE(clock.now() - before, 30000u);
    EXPECT_LT(clock.now() - before, 40000u);
}

} // namespace
