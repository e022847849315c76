// Information, monitoring and service handlers of Tesk-K5-g9.
#include "k5_test.h"

#include <gtest/gtest.h>

namespace {

using namespace k5_testing;

// Runs on the default CameraSetup, FPGA revision 2.3, which counts as 2003 and so lies above the
// 1017 that the phase handlers ask for.
class ServiceTest : public K5Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9")); }
};

TEST_F(ServiceTest, TemperaturesInWholeDegreesOrSixteenths) {
    // The first two values fit the low byte, a signed number of degrees: 0xF6 is 246 - 256 = -10.
    // The other two count sixteenths above the lowest four bits: 0x198 = 408, and 408 / 16 = 25.5;
    // 0xFF8 is -8, hence -0.5.
    const struct {
        uint32_t raw;
        float degrees;
    } cases[] = {{0x001E, 30.0f}, {0x00F6, -10.0f}, {0x1980, 25.5f}, {0xFF80, -0.5f}};
    const struct {
        const char* path;
        uint16_t address;
    } sensors[] = {{"TemperatureSensor.Local", 0xB000},
                   {"TemperatureSensor.Remote", 0xB002},
                   {"TemperatureADC.Local", 0xB004},
                   {"TemperatureADC.Remote", 0xB006}};
    for (const auto& s : sensors) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(s.path) + " " + std::to_string(c.raw));
            camera->set_register_le(s.address, c.raw, 2);
            // One command refreshes the four readings, those of the ADC included.
            EXPECT_EQ(command("TemperatureSensor.Update"), 6);
            EXPECT_EQ(get_float(s.path), c.degrees);
        }
    }
}

TEST_F(ServiceTest, InformationTextsAndTheirInactiveFlags) {
    // Inactive once read, as specified: already the first read answers 7 with the value.
    EXPECT_FALSE(inactive("Info.Typecode"));
    StatusCode status = 0;
    EXPECT_EQ(get_int("Info.Typecode", &status), 701);
    EXPECT_EQ(status, 7);
    EXPECT_TRUE(inactive("Info.Typecode"));
    EXPECT_EQ(get_int("Info.Serial"), 90001);
    EXPECT_TRUE(inactive("Info.Serial"));
    EXPECT_EQ(get_text("Info.FPGASensor"), "Rev: 2.3 build: 1");
    EXPECT_TRUE(inactive("Info.FPGASensor"));
    EXPECT_EQ(get_text("Info.uC"), "Rev: 1.5 build: 7");
    EXPECT_FALSE(inactive("Info.uC"));
    EXPECT_EQ(get_text("Info.Interface"), "CameraLink Base");
    // This changes the camera only, not the plug-in's cache as poke_register does, so the new type
    // code shows only after ReReadAll.
    camera->set_register_le(0x1006, 700, 2);
    ASSERT_EQ(command("ReReadAll"), 32); // the type code is read again
    EXPECT_EQ(get_text("Info.Interface"), "Gigabit Ethernet");
}

TEST_F(ServiceTest, BlackLevelOffsetKeepsTheUsersValueInInterleave) {
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
    EXPECT_EQ(set_int("Voltages.BlackLevelOffset", 100), 0);
    // With interleave on, the register holds 2 more than the user set, and the property must still
    // read back 100.
    EXPECT_EQ(reg(0x71, 1), 102u);
    EXPECT_EQ(get_int("Voltages.BlackLevelOffset"), 100);
}

TEST_F(ServiceTest, AdcPhaseFromRevision1017On) {
    poke_register(0xA9, {0xFE});
    EXPECT_EQ(get_int("ADC.ClkPhaseAdj"), -2);
    // The register is a signed byte: 0xFE above reads as -2, and -5 is stored as 256 - 5 = 0xFB.
    EXPECT_EQ(set_int("ADC.ClkPhaseAdj", -5), 0);
    EXPECT_EQ(reg(0xA9, 1), 0xFBu);
    poke_register(0xB1, le(600, 2));
    EXPECT_EQ(get_int("ADC.LclkPhaseShiftValue"), 600 - 65536);
    traffic();
    EXPECT_EQ(command("ADC.LclkPhaseAdjUp"), 0);
    // A step is a pulse: bit 0 for up or bit 1 for down is set, then the register returns to 0.
    EXPECT_EQ(writes(traffic()), (std::vector<Transfer>{W(0xAA, {0x01}), W(0xAA, {0x00})}));
    EXPECT_EQ(command("ADC.LclkPhaseAdjDown"), 0);
    EXPECT_EQ(writes(traffic()), (std::vector<Transfer>{W(0xAA, {0x02}), W(0xAA, {0x00})}));
    poke_register(0x132, le(300, 2));
    // 300 is 256 + 44; with 256 as the sign bit of nine bits it reads as -256 + 44 = -212.
    EXPECT_EQ(get_int("RamDataSampling.PSCount"), 300 - 512);
}

TEST_F(ServiceTest, OlderFpgasLeaveThePhaseAlone) {
    // SetUp has already opened a camera of revision 2.3; it has to go before one of 1.16, the last
    // below the limit, can start.
    TearDown();
    CameraSetup s;
    s.fpga_major = 1;
    s.fpga_minor = 16;
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9", s));
    poke_register(0xA9, {0xFE});
    VZValue v{};
    v.value.i = 1234;
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("ADC.ClkPhaseAdj"), &v), 0);
    EXPECT_EQ(v.value.i, 1234); // left as the caller passed it
    traffic();
    EXPECT_EQ(set_int("ADC.ClkPhaseAdj", 3), 0);
    // Not even a read goes out, although the call answers 0.
    EXPECT_TRUE(traffic().empty());
}

TEST_F(ServiceTest, RamTestRunsUntilTheCameraIsDone) {
    const uint64_t before = clock.now();
    EXPECT_EQ(set_bool("RamTest.Run", 1), 0);
    // The wait runs on the fixture's clock, so its length can be checked here.
    EXPECT_GE(clock.now() - before, 500u);
    EXPECT_EQ(get_int("RamTest.Run"), 0);
    camera->set_busy_delay(0x12F, simulators::ecam_models::kNever);
    // A camera that stays busy ends the wait with the same time-out code as the region mode
    // switch.
    EXPECT_EQ(set_bool("RamTest.Run", 1), -1019);
}

TEST_F(ServiceTest, ReReadAllMakesTheCacheStale) {
    get_float("ExposureTime");
    traffic();
    get_float("ExposureTime");
    EXPECT_TRUE(traffic().empty());
    EXPECT_EQ(command("ReReadAll"), 32);
    get_float("ExposureTime");
    // The list holds just the exposure read, so ReReadAll itself sent nothing.
    EXPECT_EQ(traffic(), (std::vector<Transfer>{R(0x21, 3)}));
    // Reading the property makes the cache stale as well, not only setting it.
    EXPECT_EQ(get_int("ReReadAll"), 0);
    get_float("ExposureTime");
    EXPECT_EQ(traffic(), (std::vector<Transfer>{R(0x21, 3)}));
}

TEST_F(ServiceTest, SetProtocolSendsOneByteOutsideTheProtocol) {
    EXPECT_EQ(command("GenICam.SetProtocol"), 0);
    EXPECT_EQ(camera->received(), Bytes{0x02});
    // The simulated camera files the byte as stray because it belongs to no transfer, which is
    // also why traffic() is still empty at the end.
    EXPECT_EQ(camera->stray(), Bytes{0x02});
    // The placeholders answer 0 and leave the value as it was.
    VZValue v{};
    v.value.i = 55;
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("GenICam.NrOfFrames"), &v), 0);
    EXPECT_EQ(v.value.i, 55);
    EXPECT_EQ(set_int("GenICam.NrOfFrames", 3), 0);
    EXPECT_TRUE(traffic().empty());
}

} // namespace
