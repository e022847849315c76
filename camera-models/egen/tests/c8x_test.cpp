// Norrel-C8X-g1 on its simulated camera: the exposure as step times count, the offset window, the
// two-knee Curvix response and its skim level, the never-cached registers, the resets and the
// USB interface. The camera: 750 x 400, a 20 MHz master clock, step 1000 and 20 steps (1 ms),
// Curvix values 12 and 8 at times 500 and 900, skim level 10 with skimming off.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using model_testing::at;
using model_testing::le;
using model_testing::R;
using model_testing::W;
using model_testing::writes;

constexpr uint16_t kStep = 0x00, kCount = 0x06, kCurvixValues = 0x0C, kSkimLevel = 0x0E;
constexpr uint16_t kFlags = 0x1E, kX0 = 0x12, kY0 = 0x14, kX1 = 0x16, kY1 = 0x18;
constexpr uint32_t kCurvixOn = 1u << 2, kSkimmingOn = 1u << 3;

class C8xTest : public model_testing::ModelPluginTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
    // Opens the camera (again), after `prepare` changed its power-up registers.
    void start(const std::function<void()>& prepare = {}) {
        if (camera)
            TearDown();
        ASSERT_NO_FATAL_FAILURE(load("norrel_c8x_g1"));
        if (prepare)
            prepare();
        ASSERT_NO_FATAL_FAILURE(open());
    }
    uint32_t curvix_value(int which) { return (reg(kCurvixValues, 2) >> (4 * which)) & 0x0F; }
};

TEST(C8xThroughCamtest, PrintsItsNames) {
    model_testing::expect_camtest_names(VZ_CAMTEST, "norrel_c8x_g1", "Norrel-C8X-g1",
                                        "D_norrel_c8x_g1", "norrel_c8x_g1_wdr.xrc");
}

// Step 1000 from 0.5 ms up, step 10 below it with Curvix switched off; the step register is
// written only when it changes (result 6).
TEST_F(C8xTest, ExposureAsStepTimesCount) {
    const struct {
        float ms;
        StatusCode result;
        uint32_t step, count;
        bool curvix_off;
    } cases[] = {
        {10.0f, 0, 1000, 200, false}, {0.3f, 6, 10, 600, true}, {51.15f, 0, 1000, 1023, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        ASSERT_NO_FATAL_FAILURE(start([&] { camera->set_register_le(0x810, 2, 1); }));
        EXPECT_EQ(set_float("ExposureTime", c.ms), c.result);
        const auto sent = writes(traffic());
        EXPECT_EQ(at(sent, kStep).size(), c.step == 1000 ? 0u : 1u);
        EXPECT_EQ(reg(kStep, 2), c.step);
        EXPECT_EQ(reg(kCount, 2), c.count);
        EXPECT_EQ(inactive("Curvix.Mode"), c.curvix_off);
        EXPECT_EQ(reg(0x810, 1), c.curvix_off ? 0u : 2u);
        EXPECT_NEAR(get_float("ExposureTime"), c.ms, 0.001f);
    }
}

TEST_F(C8xTest, ExposureOutsideTheStepCountIsRefused) {
    traffic();
    EXPECT_EQ(set_float("ExposureTime", 52.0f), -994);
    EXPECT_TRUE(writes(traffic()).empty());
    EXPECT_EQ(reg(kCount, 2), 20u);
    // Without a master clock no time can be given.
    ASSERT_NO_FATAL_FAILURE(start([&] { camera->set_register_le(0x1010, 0, 4); }));
    StatusCode status = 0;
    get_float("ExposureTime", &status);
    EXPECT_EQ(status, -994);
    EXPECT_EQ(set_float("ExposureTime", 10.0f), -994);
}

TEST_F(C8xTest, CurvixModeFollowsTheExposure) {
    ASSERT_EQ(set_mode("Curvix.Mode", 127), 6);
    EXPECT_EQ(reg(0x810, 1), 127u);
    EXPECT_FALSE(inactive("Curvix.Time1"));
    ASSERT_EQ(set_mode("Curvix.Mode", 3), 6);
    for (const char* knee : {"Curvix.Time1", "Curvix.Time2", "Curvix.Value1", "Curvix.Value2"})
        EXPECT_TRUE(inactive(knee)) << knee;
    ASSERT_EQ(set_float("ExposureTime", 0.3f), 6);
    StatusCode status = 0;
    EXPECT_EQ(get_int("Curvix.Mode", &status), 0);
    EXPECT_EQ(status, 7);
    EXPECT_TRUE(inactive("Curvix.Mode"));
}

TEST_F(C8xTest, WindowRegistersCarryOffsets) {
    EXPECT_EQ(get_int("Window.X"), 0);
    EXPECT_EQ(get_int("Window.W"), 750);
    EXPECT_EQ(get_int("Window.H"), 400);

    // X on the 4-column grid, the end kept at 752.
    int32_t applied = 0;
    EXPECT_EQ(set_int("Window.X", 7, &applied), 6);
    EXPECT_EQ(applied, 4);
    EXPECT_EQ(reg(kX0, 2), 9u);
    EXPECT_EQ(reg(kX1, 2), 752u);

    // The last column on the 4-column grid and at most 752 (at X0 9).
    const struct {
        int32_t w, applied;
        StatusCode result;
        uint32_t x1;
    } widths[] = {{102, 102, 0, 108}, {100, 98, 6, 104}, {750, 746, 6, 752}};
    for (const auto& c : widths) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(set_int("Window.W", c.w, &applied), c.result);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(reg(kX1, 2), c.x1);
    }

    // A move never lets the start pass the end in the camera: to the right the end goes first,
    // to the left the start.
    ASSERT_EQ(command("Window.Max"), 6);
    ASSERT_EQ(set_int("Window.W", 102), 0);
    traffic();
    EXPECT_EQ(set_int("Window.X", 400), 0);
    const std::vector right{W(kX1, le(504, 2)), W(kX0, le(405, 2))};
    EXPECT_EQ(writes(traffic()), right);
    EXPECT_EQ(set_int("Window.X", 100), 0);
    const std::vector left{W(kX0, le(105, 2)), W(kX1, le(204, 2))};
    EXPECT_EQ(writes(traffic()), left);
    EXPECT_EQ(get_int("Window.X"), 100);
    EXPECT_EQ(get_int("Window.W"), 102);

    EXPECT_EQ(set_int("Window.H", 100), 6);
    EXPECT_EQ(reg(kY1, 2), 103u);
    EXPECT_EQ(set_int("Window.Y", 350), 6);
    EXPECT_EQ(reg(kY0, 2), 354u);
    EXPECT_EQ(reg(kY1, 2), 403u); // the end reaches the last line
    EXPECT_EQ(get_int("Window.H"), 50);

    EXPECT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(reg(kX0, 2), 5u);
    EXPECT_EQ(reg(kY0, 2), 4u);
    EXPECT_EQ(reg(kX1, 2), 752u);
    EXPECT_EQ(reg(kY1, 2), 403u);
}

// Value 2 stays below value 1 and the skim level above it; knee 2 stays after knee 1.
TEST_F(C8xTest, CurvixKeepsItsOrder) {
    camera->set_register_le(kFlags, kSkimmingOn, 2);
    const struct {
        int32_t value1;
        uint32_t value2, level;
        bool skimming;
    } cases[] = {{9, 8, 10, true}, {11, 8, 12, true}, {15, 8, 10, false}, {5, 4, 10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value1);
        camera->set_register_le(kCurvixValues, 0x8C, 2);
        camera->set_register_le(kSkimLevel, 10, 2);
        camera->set_register_le(kFlags, kSkimmingOn, 2);
        EXPECT_EQ(set_int("Curvix.Value1", c.value1), 6);
        EXPECT_EQ(curvix_value(0), static_cast<uint32_t>(c.value1));
        EXPECT_EQ(curvix_value(1), c.value2);
        EXPECT_EQ(reg(kSkimLevel, 2), c.level);
        EXPECT_EQ((reg(kFlags, 2) & kSkimmingOn) != 0, c.skimming);
    }
    camera->set_register_le(kCurvixValues, 0x8C, 2);
    int32_t applied = 0;
    EXPECT_EQ(set_int("Curvix.Value2", 13, &applied), 6);
    EXPECT_EQ(applied, 11);
    EXPECT_EQ(set_int("Curvix.Value2", 5, &applied), 0);
    EXPECT_EQ(curvix_value(1), 5u);

    traffic();
    EXPECT_EQ(set_int("Curvix.Time1", 950), 6);
    const std::vector expected{W(0x04, le(951, 2)), W(0x02, le(950, 2))};
    EXPECT_EQ(writes(traffic()), expected);
    EXPECT_EQ(set_int("Curvix.Time2", 400, &applied), 6);
    EXPECT_EQ(applied, 951);
    EXPECT_EQ(set_int("Curvix.Time2", 1000), 0);
    EXPECT_EQ(reg(0x04, 2), 1000u);
}

TEST_F(C8xTest, SkimLevelStaysAboveCurvix) {
    const struct {
        uint32_t flags;
        int32_t skim, applied;
        StatusCode result;
        uint32_t level;
    } cases[] = {{0, 4, 4, 0, 12}, {0, 12, 12, 0, 4}, {kCurvixOn, 6, 3, 6, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skim);
        camera->set_register_le(kFlags, c.flags, 2);
        int32_t applied = 0;
        EXPECT_EQ(set_int("Skim", c.skim, &applied), c.result);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(reg(kSkimLevel, 2), c.level);
        EXPECT_NE(reg(kFlags, 2) & kSkimmingOn, 0u);
        EXPECT_EQ(get_int("Skim"), c.applied);
    }
    EXPECT_EQ(set_int("Skim", 0), 0);
    EXPECT_EQ(reg(kFlags, 2) & kSkimmingOn, 0u);
    EXPECT_EQ(get_int("Skim"), 0);
    // With Curvix value 1 at its top the skim value is informational.
    camera->set_register_le(kCurvixValues, 0x8F, 2);
    StatusCode status = 0;
    get_int("Skim", &status);
    EXPECT_EQ(status, 7);
}

// The knee registers are read from the camera each time; the exposure step comes from the cache.
TEST_F(C8xTest, KneesAreNeverCached) {
    traffic();
    get_int("Curvix.Time1");
    get_int("Curvix.Time1");
    get_int("ExposureCycles");
    get_int("ExposureCycles");
    const auto sent = traffic();
    EXPECT_EQ(at(sent, 0x02).size(), 2u);
    EXPECT_EQ(at(sent, 0x00).size(), 1u);
}

TEST_F(C8xTest, ResetsRestartTheCamera) {
    const struct {
        const char* command;
        uint8_t code;
    } cases[] = {{"Reset", 255}, {"FactoryReset", 253}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_NO_FATAL_FAILURE(start());
        get_int("ExposureCycles");
        traffic();
        EXPECT_EQ(command(c.command), 32);
        const auto sent = writes(traffic());
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), W(0x800, {c.code}));
        EXPECT_EQ(camera->restarts(), 1);
        // The cache was discarded: the step is read from the camera again once it answers.
        platform::clock::sleep_ms(1000);
        get_int("ExposureCycles");
        EXPECT_EQ(at(traffic(), 0x00).size(), 1u);
    }
}

TEST_F(C8xTest, InterfaceByTypeCodeAndPortStatus) {
    const struct {
        uint32_t typecode;
        int port_status;
        int32_t usb, fast;
        const char* text;
    } cases[] = {{121, 1, 0, 0, "CameraLink Base"},
                 {125, 0, 1, 0, "Slow USB 2 (24 MBytes/s)"},
                 {125, 1, 1, 1, "Fast USB 2 (48 MBytes/s)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NO_FATAL_FAILURE(start([&] { camera->set_register_le(0x1006, c.typecode, 2); }));
        camera->set_port_status(c.port_status);
        EXPECT_EQ(get_int("USB.IsUSB"), c.usb);
        EXPECT_EQ(get_int("USB.FastMode"), c.fast);
        EXPECT_EQ(get_text("Info.Interface"), c.text);
        EXPECT_TRUE(inactive("Info.Interface"));
    }
}

} // namespace
