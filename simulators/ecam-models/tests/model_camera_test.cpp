// The model-level simulated camera driven byte by byte, as the E link drives it.
#include "simulators/ecam_models.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <string>

using simulators::ecam_models::kNever;
using simulators::ecam_models::ModelCamera;
using Bytes = std::vector<uint8_t>;

namespace {

class ModelCameraTest : public ::testing::Test {
protected:
    Bytes exchange(const Bytes& request) {
        target->receive(request.data(), request.size(), 9600);
        Bytes out;
        uint8_t buf[64];
        for (size_t n; (n = target->transmit(buf, sizeof buf)) > 0;)
            out.insert(out.end(), buf, buf + n);
        return out;
    }
    // 0 when acknowledged, else the answer byte (or -1 for silence).
    int write(uint16_t address, const Bytes& data) {
        Bytes frame{static_cast<uint8_t>(0x60 | data.size()), static_cast<uint8_t>(address),
                    static_cast<uint8_t>(address >> 8)};
        frame.insert(frame.end(), data.begin(), data.end());
        const uint16_t crc = simulators::ecam::crc16(0xFFFF, frame.data() + 1, frame.size() - 1);
        frame.push_back(static_cast<uint8_t>(crc));
        frame.push_back(static_cast<uint8_t>(crc >> 8));
        const Bytes answer = exchange(frame);
        if (answer.empty())
            return -1;
        return answer[0] == simulators::ecam::kAck ? 0 : answer[0];
    }
    Bytes read(uint16_t address, uint8_t n) {
        const Bytes answer =
            exchange({static_cast<uint8_t>(0xA0 | n), static_cast<uint8_t>(address),
                      static_cast<uint8_t>(address >> 8)});
        if (answer.size() != n + 3u)
            return {};
        return Bytes(answer.begin() + 1, answer.begin() + 1 + n);
    }
    bool greets() { return exchange({0x01}) == Bytes{'E'}; }

    platform::clock::VirtualClockScope clock{1000};
    ModelCamera camera{*simulators::ecam_models::find_model("tesk_k5_g9")};
    ModelCamera* target = &camera; // the camera the link talks to
};

TEST_F(ModelCameraTest, PowersUpWithTheModelsIdentityAndHeader) {
    EXPECT_TRUE(greets());
    const Bytes pointer = read(0x1002, 2);
    ASSERT_EQ(pointer.size(), 2u);
    const Bytes name = read(static_cast<uint16_t>(pointer[0] | pointer[1] << 8), 31);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.data())), "tesk_k5_g9");
    EXPECT_EQ(camera.register_le(0x1006, 2), 701u);      // type code: Camera Link
    EXPECT_EQ(camera.register_le(0x1010, 4), 80000000u); // pixel clock
    EXPECT_EQ(camera.register_le(0x100C, 2), 1248u);
    EXPECT_EQ(camera.register_le(0x21, 3), 600000u);
    EXPECT_EQ(camera.byte_at(0x07), 0x82); // auto-increment and LEDs on
    EXPECT_EQ(camera.peek(0x806, 10), (Bytes{0x40, 0, 0x60, 0, 0, 0, 0x58, 0x02, 0x84, 0x03}));
}

TEST_F(ModelCameraTest, HeldChangesTakeEffectTogether) {
    ASSERT_EQ(write(0x4C, {0}), 0);
    ASSERT_EQ(write(0x21, {0x10, 0x27, 0x00}), 0);
    ASSERT_EQ(write(0x10, {0x20, 0x4E, 0x00}), 0);
    EXPECT_TRUE(camera.hold_taken());
    EXPECT_EQ(read(0x21, 3), (Bytes{0x10, 0x27, 0x00})); // the registers read back at once
    EXPECT_EQ(camera.applied_le(0x21, 3), 600000u);      // but the sensor still works the old way
    ASSERT_EQ(write(0x4C, {1}), 0);
    EXPECT_EQ(camera.applied_le(0x21, 3), 10000u);
    EXPECT_EQ(camera.applied_le(0x10, 3), 20000u);
    EXPECT_EQ(camera.updates(), 1);
    EXPECT_EQ(camera.holds(), 1);
    // Without the hold a change applies at once; registers outside the held range always do.
    ASSERT_EQ(write(0x21, {0x01, 0x02, 0x00}), 0);
    EXPECT_EQ(camera.applied_le(0x21, 3), 0x201u);
}

TEST_F(ModelCameraTest, ResetRestartsQuietlyFromTheStoredImageAndKeepsPersistentAreas) {
    ASSERT_EQ(write(0x21, {0x10, 0x27, 0x00}), 0);
    ASSERT_EQ(write(0x1008, {0x44, 0x33, 0x22, 0x11}), 0); // serial number: persistent
    ASSERT_EQ(write(0x3000, {0x55}), 0);                   // backup area: persistent
    ASSERT_EQ(write(0x800, {ModelCamera::kReset}), 0);
    EXPECT_TRUE(camera.rebooting());
    EXPECT_FALSE(greets());
    EXPECT_EQ(write(0x21, {0x00, 0x00, 0x00}), -1); // nothing is taken while restarting
    clock.advance(1499);
    EXPECT_FALSE(greets());
    clock.advance(1);
    EXPECT_TRUE(greets());
    EXPECT_EQ(camera.register_le(0x21, 3), 600000u);
    EXPECT_EQ(camera.register_le(0x1008, 4), 0x11223344u);
    EXPECT_EQ(camera.byte_at(0x3000), 0x55);
    EXPECT_EQ(camera.restarts(), 1);
}

TEST_F(ModelCameraTest, StoreDefaultsMakesTheSettingsSurviveAResetButNotAFactoryReset) {
    ASSERT_EQ(write(0x21, {0x10, 0x27, 0x00}), 0);
    ASSERT_EQ(write(0x800, {ModelCamera::kStoreDefaults}), 0);
    EXPECT_FALSE(greets()); // writing its flash
    clock.advance(1500);
    ASSERT_EQ(write(0x21, {0x20, 0x4E, 0x00}), 0);
    ASSERT_EQ(write(0x800, {ModelCamera::kReset}), 0);
    clock.advance(1500);
    EXPECT_EQ(camera.register_le(0x21, 3), 10000u);
    ASSERT_EQ(write(0x800, {ModelCamera::kFactoryReset}), 0);
    clock.advance(1500);
    EXPECT_EQ(camera.register_le(0x21, 3), 600000u);
    ASSERT_EQ(write(0x800, {ModelCamera::kBoardReset}), 0);
    clock.advance(1500);
    EXPECT_EQ(camera.register_le(0x21, 3), 600000u); // the factory image is stored now
    EXPECT_EQ(camera.commands(), (Bytes{254, 255, 253, 252}));
}

TEST_F(ModelCameraTest, ARestartThatNeverEndsKeepsTheCameraQuiet) {
    camera.set_reboot_ms(kNever);
    ASSERT_EQ(write(0x800, {ModelCamera::kReset}), 0);
    clock.advance(3600 * 1000);
    EXPECT_FALSE(greets());
}

TEST_F(ModelCameraTest, BusyBitsClearThemselvesAfterTheirDelay) {
    ASSERT_EQ(write(0x82, {3}), 0); // correction step "calculate"
    EXPECT_EQ(read(0x82, 1), Bytes{3});
    clock.advance(199);
    EXPECT_EQ(read(0x82, 1), Bytes{3});
    clock.advance(1);
    EXPECT_EQ(read(0x82, 1), Bytes{0});

    camera.set_busy_delay(0x82, 0);
    ASSERT_EQ(write(0x82, {1}), 0);
    EXPECT_EQ(read(0x82, 1), Bytes{0});

    camera.set_busy_delay(0x82, kNever);
    ASSERT_EQ(write(0x82, {4}), 0);
    clock.advance(3600 * 1000);
    EXPECT_EQ(read(0x82, 1), Bytes{4});
}

TEST_F(ModelCameraTest, StatusFollowsItsSettingAfterItsDelay) {
    ASSERT_EQ(write(0x50, {1}), 0); // multiple regions on
    EXPECT_EQ(read(0x51, 1), Bytes{0});
    clock.advance(20);
    EXPECT_EQ(read(0x51, 1), Bytes{1});
    ASSERT_EQ(write(0x50, {0}), 0);
    EXPECT_EQ(read(0x51, 1), Bytes{1}); // the region mode has not ended yet
    clock.advance(20);
    EXPECT_EQ(read(0x51, 1), Bytes{0});
}

TEST_F(ModelCameraTest, TablesBehindTheirDataPortsWithAutoIncrementOff) {
    // With auto-increment on, a block writes consecutive registers: one byte reaches the port.
    ASSERT_EQ(write(0xD2, {0x10, 0x00}), 0);
    ASSERT_EQ(write(0xD1, {7, 8}), 0);
    EXPECT_EQ(camera.table(0xD1)[0x10], 7);
    EXPECT_EQ(camera.byte_at(0xD2), 8); // the second byte went to the address register
    // Off: every byte of a block goes to the port, which advances its address.
    ASSERT_EQ(write(0x07, {0x80}), 0);
    ASSERT_EQ(write(0xD2, {0xFE}), 0);
    ASSERT_EQ(write(0xD3, {0x0F}), 0);
    ASSERT_EQ(write(0xD1, {1, 2, 3}), 0);
    EXPECT_EQ(camera.table(0xD1)[0xFFE], 1);
    EXPECT_EQ(camera.table(0xD1)[0xFFF], 2);
    EXPECT_EQ(camera.table(0xD1)[0], 3); // the address wraps at the table's end
    EXPECT_EQ(camera.register_le(0xD2, 2), 1u);
    // The select register chooses the second table; reads advance the address too.
    ASSERT_EQ(write(0xD0, {1}), 0);
    camera.table(0xD1, 1)[5] = 0x55;
    camera.table(0xD1, 1)[6] = 0x66;
    ASSERT_EQ(write(0xD2, {5}), 0);
    ASSERT_EQ(write(0xD3, {0}), 0);
    EXPECT_EQ(read(0xD1, 2), (Bytes{0x55, 0x66}));
    // The region table: 2048 bytes at 0x200.
    ASSERT_EQ(write(0x201, {0x00}), 0);
    ASSERT_EQ(write(0x202, {0x01}), 0);
    ASSERT_EQ(write(0x200, {0xAA, 0xBB}), 0);
    EXPECT_EQ(camera.table(0x200)[0x100], 0xAA);
    EXPECT_EQ(camera.table(0x200)[0x101], 0xBB);
    EXPECT_EQ(camera.table(0x200).size(), 2048u);
}

// The large-sensor camera: a DAC port with its ready bit, an entry-indexed element table and a
// memory that gets ready after it is switched on.
class LargeSensorCameraTest : public ModelCameraTest {
protected:
    LargeSensorCameraTest() { target = &g6h3; }
    ModelCamera g6h3{*simulators::ecam_models::find_model("tesk_g6_h3_g11")};
};

TEST_F(LargeSensorCameraTest, DacTakesAWordOnlyWhileReady) {
    ASSERT_EQ(write(0x291, {0x34, 0x12}), 0);
    EXPECT_EQ(g6h3.register_le(0x291, 2), 0x1234u);
    EXPECT_EQ(read(0x290, 1), Bytes{0});
    ASSERT_EQ(write(0x291, {0x78, 0x56}), 0); // lost: the DAC is busy
    EXPECT_EQ(g6h3.register_le(0x291, 2), 0x1234u);
    clock.advance(1);
    EXPECT_EQ(read(0x290, 1), Bytes{1});
    g6h3.set_ready_delay(0x290, kNever);
    ASSERT_EQ(write(0x291, {0x78, 0x56}), 0);
    EXPECT_EQ(g6h3.register_le(0x291, 2), 0x5678u);
    clock.advance(3600 * 1000);
    EXPECT_EQ(read(0x290, 1), Bytes{0});
}

TEST_F(LargeSensorCameraTest, ElementTablePointerCountsWholeEntries) {
    ASSERT_EQ(write(0x07, {0x00}), 0); // auto-increment off: the block goes through the port
    ASSERT_EQ(write(0x3D0, {17}), 0);
    ASSERT_EQ(write(0x3D1, {1, 2, 3, 4, 5, 6, 7, 8}), 0);
    EXPECT_EQ(g6h3.table(0x3D1)[17 * 4], 1);
    EXPECT_EQ(g6h3.table(0x3D1)[18 * 4 + 3], 8);
    EXPECT_EQ(read(0x3D0, 1), Bytes{19});
    // A new pointer starts at an entry's first byte; the last entry wraps to the first.
    ASSERT_EQ(write(0x3D0, {18}), 0);
    EXPECT_EQ(read(0x3D1, 4), (Bytes{5, 6, 7, 8}));
    ASSERT_EQ(write(0x3D0, {255}), 0);
    ASSERT_EQ(write(0x3D1, {9, 9, 9, 9}), 0);
    EXPECT_EQ(read(0x3D0, 1), Bytes{0});
    EXPECT_EQ(g6h3.table(0x3D1).size(), 1024u);
}

TEST_F(LargeSensorCameraTest, MemoryGetsReadyAfterTheImageBurstIsOn) {
    ASSERT_EQ(write(0x3E0, {1}), 0);
    EXPECT_EQ(read(0x3E2, 1), Bytes{0});
    clock.advance(20);
    EXPECT_EQ(read(0x3E2, 1), Bytes{1});
    ASSERT_EQ(write(0x3E0, {0}), 0);
    clock.advance(20);
    EXPECT_EQ(read(0x3E2, 1), Bytes{0});
    g6h3.set_follow_delay(0x3E2, kNever);
    ASSERT_EQ(write(0x3E0, {1}), 0);
    clock.advance(3600 * 1000);
    EXPECT_EQ(read(0x3E2, 1), Bytes{0});
}

// A camera whose busy bit is set by a command register and whose sensor registers are read
// through an access gate.
class GatedModelCameraTest : public ModelCameraTest {
protected:
    GatedModelCameraTest() { target = &p6; }
    ModelCamera p6{*simulators::ecam_models::find_model("tesk_p6q_g8")};
};

TEST_F(GatedModelCameraTest, ACommandSetsTheBusyBitUntilItsDelayHasPassed) {
    ASSERT_EQ(write(0x1AD, {4}), 0);
    EXPECT_EQ(read(0x1AC, 1), Bytes{1});
    clock.advance(199);
    EXPECT_EQ(read(0x1AC, 1), Bytes{1});
    clock.advance(1);
    EXPECT_EQ(read(0x1AC, 1), Bytes{0});
    ASSERT_EQ(write(0x1AD, {0}), 0); // no command: nothing starts
    EXPECT_EQ(read(0x1AC, 1), Bytes{0});
    p6.set_busy_delay(0x1AC, kNever);
    ASSERT_EQ(write(0x1AD, {2}), 0);
    clock.advance(3600 * 1000);
    EXPECT_EQ(read(0x1AC, 1), Bytes{1});
}

TEST_F(GatedModelCameraTest, TheChipIdentifierReadsOnlyWhileTheGateIsOpen) {
    EXPECT_EQ(read(0xFD, 1), Bytes{0});
    ASSERT_EQ(write(0x68, {1}), 0);
    EXPECT_EQ(read(0xFD, 1), Bytes{0x43});
    ASSERT_EQ(write(0x68, {0}), 0);
    EXPECT_EQ(read(0xFD, 1), Bytes{0});
}

// A camera whose update hold is a lock bit that holds while set, and whose sensor reaches its
// idle state a while after the camera is disabled.
class LockBitModelCameraTest : public ModelCameraTest {
protected:
    LockBitModelCameraTest() { target = &g6; }
    ModelCamera g6{*simulators::ecam_models::find_model("tesk_g6q_g6")};
};

TEST_F(LockBitModelCameraTest, SensorRegistersWaitWhileTheLockBitIsSet) {
    EXPECT_EQ(read(0x1FE, 2), (Bytes{0x00, 0x08})); // chip identification
    ASSERT_EQ(write(0x116, {0x00, 0x04}), 0);       // Ctrl.LockDynReg = 1
    EXPECT_TRUE(g6.hold_taken());
    ASSERT_EQ(write(0x11C, {0x4B, 0x00}), 0);
    ASSERT_EQ(write(0x47, {0x10, 0x27, 0x00}), 0); // outside the sensor registers
    EXPECT_EQ(g6.applied_le(0x11C, 2), 100u);
    EXPECT_EQ(g6.applied_le(0x47, 3), 10000u);
    ASSERT_EQ(write(0x116, {0x00, 0x00}), 0);
    EXPECT_FALSE(g6.hold_taken());
    EXPECT_EQ(g6.applied_le(0x11C, 2), 75u);
    EXPECT_EQ(g6.updates(), 1);
}

TEST_F(LockBitModelCameraTest, TheSensorIsIdleAWhileAfterTheCameraIsDisabled) {
    EXPECT_EQ(read(0x17C, 1), Bytes{0xC0}); // running
    ASSERT_EQ(write(0x56, {0}), 0);
    clock.advance(4);
    EXPECT_EQ(read(0x17C, 1), Bytes{0xC0});
    clock.advance(1);
    EXPECT_EQ(read(0x17C, 1), Bytes{0x80}); // state 2 in bits 6..7
    ASSERT_EQ(write(0x56, {1}), 0);
    clock.advance(5);
    EXPECT_EQ(read(0x17C, 1), Bytes{0xC0});
    g6.set_follow_delay(0x17C, kNever);
    ASSERT_EQ(write(0x56, {0}), 0);
    clock.advance(3600 * 1000);
    EXPECT_EQ(read(0x17C, 1), Bytes{0xC0});
}

TEST_F(ModelCameraTest, BytesOutsideAFrameAreLostAndKept) {
    exchange({0x02});
    EXPECT_EQ(camera.stray(), Bytes{0x02});
    EXPECT_TRUE(greets());
}

// The E-generation cameras: the LUT behind its data port (the address advancing with each byte),
// the correction busy bits at the model's command register, the sensor registers of the Kestov
// models at 0xC000 + address.
TEST_F(ModelCameraTest, EGenerationLutPortsAndCorrectionBusyBits) {
    const struct {
        const char* model;
        uint16_t lut_data, lut_address, busy;
    } cases[] = {{"norrel_n7x_g5", 0x60, 0x61, 0x63},
                 {"norrel_n7x_g3", 0x2B, 0x2C, 0x2E},
                 {"kestov_n7_g8", 0, 0, 0xC063},
                 {"kestov_n7_g3", 0, 0, 0xC02E}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ModelCamera e{*simulators::ecam_models::find_model(c.model)};
        target = &e;
        if (c.lut_data) {
            ASSERT_EQ(write(c.lut_address, {0xFF, 0x03}), 0);
            ASSERT_EQ(write(c.lut_data, {7}), 0);
            ASSERT_EQ(write(c.lut_data, {8}), 0);
            EXPECT_EQ(e.table(c.lut_data)[0x3FF], 7);
            EXPECT_EQ(e.table(c.lut_data)[0], 8); // the address wraps at 1024 entries
            EXPECT_EQ(e.register_le(c.lut_address, 2), 1u);
        }
        ASSERT_EQ(write(c.busy, {1}), 0);
        clock.advance(199);
        EXPECT_EQ(read(c.busy, 1), Bytes{1});
        clock.advance(1);
        EXPECT_EQ(read(c.busy, 1), Bytes{0});
        e.set_busy_delay(c.busy, kNever);
        ASSERT_EQ(write(c.busy, {2}), 0);
        clock.advance(3600 * 1000);
        EXPECT_EQ(read(c.busy, 1), Bytes{2});
    }
    ModelCamera kestov{*simulators::ecam_models::find_model("kestov_n7_g8")};
    target = &kestov;
    EXPECT_EQ(read(0xC00C, 3), (Bytes{0x40, 0x0D, 0x03})); // ExposureCycles 200000
    EXPECT_EQ(read(0x000C, 3), (Bytes{0, 0, 0}));
    kestov.set_port_status(1);
    EXPECT_EQ(kestov.port_status(), 1);
}

TEST_F(ModelCameraTest, PreProcessingAndTestImageMemories) {
    ModelCamera lm{*simulators::ecam_models::find_model("norrel_n7x_r6_g3")};
    target = &lm;
    // Image memory: a 3-byte address, the slot in bits 0-1 of 0x2128, the address advancing.
    ASSERT_EQ(write(0x2128, {0x05}), 0);
    ASSERT_EQ(write(0x2302, {0x00, 0x08, 0x01}), 0);
    ASSERT_EQ(write(0x0005, {0x00}), 0); // auto-increment off: the block stays at the port
    ASSERT_EQ(write(0x2301, {1, 2, 3}), 0);
    EXPECT_EQ(lm.table(0x2301, 1)[0x10800], 1);
    EXPECT_EQ(lm.table(0x2301, 1)[0x10802], 3);
    EXPECT_EQ(lm.register_le(0x2302, 3), 0x10803u);
    // LUT memory: one of 16 tables by bits 4-7 of 0x2310.
    ASSERT_EQ(write(0x2310, {0x30}), 0);
    ASSERT_EQ(write(0x2312, {0x00}), 0);
    ASSERT_EQ(write(0x2311, {9, 8}), 0);
    EXPECT_EQ(lm.table(0x2311, 3)[1], 8);
    // The pipeline's state follows its request; the commands return to 0.
    ASSERT_EQ(write(0x2380, {0x00}), 0);
    clock.advance(2);
    EXPECT_EQ(read(0x2006, 1), Bytes{0});
    for (uint16_t command : {0x2300, 0x23FF, 0x2331}) {
        ASSERT_EQ(write(command, {1}), 0);
        EXPECT_EQ(read(command, 1), Bytes{1});
        clock.advance(40);
        EXPECT_EQ(read(command, 1), Bytes{0}) << command;
    }
    EXPECT_EQ(lm.register_le(0x23F2, 2), 7u); // LM.Structure
    ModelCamera brenn{*simulators::ecam_models::find_model("brenn_g6_g10")};
    target = &brenn;
    ASSERT_EQ(write(0x008C, {0xFF, 0x07, 0x00}), 0);
    ASSERT_EQ(write(0x008B, {5}), 0);
    EXPECT_EQ(brenn.table(0x8B)[0x7FF], 5);
    for (uint16_t command : {0x0029, 0x0090, 0x0092}) {
        ASSERT_EQ(write(command, {1}), 0);
        brenn.set_busy_delay(command, kNever);
        clock.advance(3600 * 1000);
        EXPECT_EQ(read(command, 1), Bytes{1}) << command;
    }
}

TEST_F(ModelCameraTest, CountersAndMeasuredValuesAreSetByTests) {
    camera.set_register_le(0x86, 123456, 3);
    EXPECT_EQ(read(0x86, 3), (Bytes{0x40, 0xE2, 0x01}));
    camera.set_register_le(0xB000, 0x1980, 2);
    EXPECT_EQ(camera.register_le(0xB000, 2), 0x1980u);
}

TEST_F(ModelCameraTest, EveryModelRegistersWithSerlinkUnderItsName) {
    simulators::ecam_models::register_model_cameras();
    ASSERT_GE(simulators::ecam_models::all_models().size(), 17u);
    for (const auto* m : simulators::ecam_models::all_models())
        EXPECT_TRUE(platform::serlink::has_simulator(m->name)) << m->name;
    EXPECT_EQ(simulators::ecam_models::find_model("no_such_model"), nullptr);
}

} // namespace
