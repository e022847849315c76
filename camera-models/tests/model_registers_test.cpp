// Every model's plug-in on its simulated camera: the handlers a model shares with other families
// (LUT and region files, counter resets, the Tesk-G6-H3's correction and frame-combine entries)
// reach this model's registers, in this model's block sizes and order, as the bytes on the wire
// show.
#include "model_testing/model_plugin_test.h"
#include "platform/clock.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

using model_testing::at;
using model_testing::Transfer;
using model_testing::writes;

// A table behind a data port: the address registers (low byte, high byte) and the port.
struct Port {
    uint16_t low, high, data;
};

constexpr Port kK5Lut{0xD2, 0xD3, 0xD1};
constexpr Port kLaterLut{0x152, 0x153, 0x151};
constexpr Port kN7xLut{0x132, 0x133, 0x131};
constexpr Port kG6h3Lut{0x212, 0x213, 0x211};
constexpr Port kG6Lut{0x72, 0x73, 0x71};
constexpr Port kK5Regions{0x201, 0x202, 0x200};
constexpr Port kW5Regions{0x199, 0x19A, 0x198};
constexpr Port kN7xRegions{0x71, 0x72, 0x70};

// The transfers at any of `registers`, in the order sent.
std::vector<Transfer> on(const std::vector<Transfer>& all,
                         std::initializer_list<uint32_t> registers) {
    std::vector<Transfer> out;
    for (const Transfer& t : all)
        if (std::find(registers.begin(), registers.end(), t.address) != registers.end())
            out.push_back(t);
    return out;
}

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TablePort {
    const char* stem;
    Port port;
    size_t block;
};

std::string name_of(const ::testing::TestParamInfo<TablePort>& info) {
    return info.param.stem;
}

class ModelTables : public model_testing::ModelPluginTest,
                    public ::testing::WithParamInterface<TablePort> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load(GetParam().stem));
        ASSERT_NO_FATAL_FAILURE(open());
    }

    std::string write_file(const char* name, const std::string& text) {
        const std::string path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The blocks at the data port: all within the model's block, the whole ones exactly it.
    void expect_blocks(const std::vector<Transfer>& sent, size_t bytes) {
        const TablePort& p = GetParam();
        const auto blocks = at(writes(sent), p.port.data);
        ASSERT_EQ(blocks.size(), (bytes + p.block - 1) / p.block);
        size_t total = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const size_t expected = i + 1 < blocks.size() ? p.block : bytes - total;
            EXPECT_EQ(blocks[i].data.size(), expected) << "block " << i;
            total += blocks[i].data.size();
        }
        EXPECT_EQ(total, bytes);
        // The table address went to this model's address register.
        EXPECT_FALSE(at(writes(sent), p.port.low).empty());
    }

    platform::testing::TempDir dir;
};

// A LUT file with every address in order goes out in blocks of the model's size.
using LutFiles = ModelTables;

TEST_P(LutFiles, LandOnTheModelsPortInItsBlocks) {
    std::string text;
    for (int i = 0; i < 4096; ++i)
        text += std::to_string(i) + "\t" + std::to_string(i / 16) + "\n";
    const std::string path = write_file("lut.txt", text);
    traffic();
    ASSERT_EQ(set_text("LUT.FileRead1", path.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(expect_blocks(traffic(), 4096));
}

// The table saved to a file is read from the model's port in blocks of its size, each after its
// start address (low byte, then high byte, one write each).
TEST_P(LutFiles, SaveReadsTheModelsPortInItsBlocks) {
    const TablePort& p = GetParam();
    const std::string path = dir / "saved.txt";
    traffic();
    ASSERT_EQ(set_text("LUT.FileSave1", path.c_str()), 0);
    std::vector<Transfer> expected;
    for (size_t at = 0; at < 4096; at += p.block) {
        expected.push_back(model_testing::W(p.port.low, {static_cast<uint8_t>(at)}));
        expected.push_back(model_testing::W(p.port.high, {static_cast<uint8_t>(at >> 8)}));
        expected.push_back(model_testing::R(p.port.data, std::min<size_t>(p.block, 4096 - at)));
    }
    EXPECT_EQ(on(traffic(), {p.port.low, p.port.high, p.port.data}), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Models, LutFiles,
    ::testing::Values(
        TablePort{"tesk_k5_g9", kK5Lut, 31}, TablePort{"tesk_k5u_g9", kK5Lut, 31},
        TablePort{"tesk_k5ux_g9", kK5Lut, 31}, TablePort{"tesk_k5_g8", kK5Lut, 31},
        TablePort{"tesk_k5u_g8", kK5Lut, 31}, TablePort{"tesk_k5ux_g8", kK5Lut, 31},
        TablePort{"tesk_k5_g5", kK5Lut, 31}, TablePort{"tesk_k5u_g5", kK5Lut, 31},
        TablePort{"tesk_k5ux_g5", kK5Lut, 31}, TablePort{"tesk_k5_g3", kK5Lut, 31},
        TablePort{"tesk_k5u_g3", kK5Lut, 31}, TablePort{"tesk_k5ux_g3", kK5Lut, 31},
        TablePort{"tesk_k5q_g9", kK5Lut, 31}, TablePort{"tesk_k5q_g8", kK5Lut, 31},
        TablePort{"wixa_k5_g8", kK5Lut, 31}, TablePort{"zarn_k5_g8", kK5Lut, 30},
        TablePort{"tesk_g6_h3_g11", kG6h3Lut, 31}, TablePort{"tesk_y5_g8", kLaterLut, 31},
        TablePort{"tesk_y5q_g8", kLaterLut, 31}, TablePort{"tesk_p6_g8", kLaterLut, 31},
        TablePort{"tesk_p6u_g8", kLaterLut, 31}, TablePort{"tesk_p6q_g8", kLaterLut, 31},
        TablePort{"tesk_p6_g9", kLaterLut, 31}, TablePort{"tesk_p6u_g9", kLaterLut, 31},
        TablePort{"tesk_p6q_g9", kLaterLut, 31}, TablePort{"tesk_p3_g8", kLaterLut, 31},
        TablePort{"tesk_p3u_g8", kLaterLut, 31}, TablePort{"tesk_p3q_g8", kLaterLut, 31},
        TablePort{"tesk_p3_g9", kLaterLut, 31}, TablePort{"tesk_p3u_g9", kLaterLut, 31},
        TablePort{"tesk_p3q_g9", kLaterLut, 31}, TablePort{"tesk_p3q_g5", kLaterLut, 31},
        TablePort{"tesk_t9_g8", kLaterLut, 31}, TablePort{"tesk_t9q_g8", kLaterLut, 31},
        TablePort{"tesk_w5_g8", kLaterLut, 31}, TablePort{"tesk_w5ux_g8", kLaterLut, 31},
        TablePort{"tesk_n7x_g8", kN7xLut, 31}, TablePort{"tesk_n7x_g5", kN7xLut, 31},
        TablePort{"tesk_g6_g6", kG6Lut, 31}, TablePort{"tesk_g6q_g6", kG6Lut, 31},
        TablePort{"tesk_g6u_g6", kG6Lut, 31}, TablePort{"tesk_j7_g6", kG6Lut, 31},
        TablePort{"tesk_j7q_g6", kG6Lut, 31}),
    name_of);

// The earlier generation's LUT file goes one entry at a time: each pair's address (one 2-byte
// write), then its value, at this model's registers; the list ends at the comment.
using EntryLutFiles = ModelTables;

TEST_P(EntryLutFiles, LandOnTheModelsRegistersOneEntryAtATime) {
    const Port& p = GetParam().port;
    const std::string path = write_file("lut.txt", "5\t200\n7\t10\n# end\n9\t1\n");
    traffic();
    ASSERT_EQ(set_text("LUT.FileRead1", path.c_str()), 0);
    const auto sent = writes(traffic());
    EXPECT_EQ(at(sent, p.low), (std::vector<Transfer>{model_testing::W(p.low, {5, 0}),
                                                      model_testing::W(p.low, {7, 0})}));
    EXPECT_EQ(at(sent, p.data), (std::vector<Transfer>{model_testing::W(p.data, {200}),
                                                       model_testing::W(p.data, {10})}));
}

INSTANTIATE_TEST_SUITE_P(Models, EntryLutFiles,
                         ::testing::Values(TablePort{"norrel_n7x_g5", {0x61, 0x62, 0x60}, 1},
                                           TablePort{"norrel_n7x_g8", {0x61, 0x62, 0x60}, 1},
                                           TablePort{"norrel_n7x_f2_g8", {0x61, 0x62, 0x60}, 1},
                                           TablePort{"brenn_g6_g10", {0x61, 0x62, 0x60}, 1},
                                           TablePort{"norrel_n7x_g3", {0x2C, 0x2D, 0x2B}, 1},
                                           TablePort{"norrel_c9x_g3", {0x2C, 0x2D, 0x2B}, 1},
                                           TablePort{"norrel_n7x_r6_g3", {0x2C, 0x2D, 0x2B}, 1}),
                         name_of);

// An MROI file of ten regions and its end marker: 44 bytes to the model's region table in
// 30-byte blocks.
using RegionFiles = ModelTables;

TEST_P(RegionFiles, LandOnTheModelsPortInItsBlocks) {
    std::string text = "# regions\n";
    for (int i = 0; i < 10; ++i)
        text += std::to_string(10 * i) + "\t4\n";
    const std::string path = write_file("mroi.txt", text);
    traffic();
    ASSERT_EQ(set_text("MROI.FileRead1", path.c_str()), 6);
    ASSERT_NO_FATAL_FAILURE(expect_blocks(traffic(), 44));
}

INSTANTIATE_TEST_SUITE_P(
    Models, RegionFiles,
    ::testing::Values(
        TablePort{"tesk_k5_g9", kK5Regions, 30}, TablePort{"tesk_k5u_g9", kK5Regions, 30},
        TablePort{"tesk_k5ux_g9", kK5Regions, 30}, TablePort{"tesk_k5_g8", kK5Regions, 30},
        TablePort{"tesk_k5u_g8", kK5Regions, 30}, TablePort{"tesk_k5ux_g8", kK5Regions, 30},
        TablePort{"tesk_k5_g5", kK5Regions, 30}, TablePort{"tesk_k5u_g5", kK5Regions, 30},
        TablePort{"tesk_k5ux_g5", kK5Regions, 30}, TablePort{"tesk_k5_g3", kK5Regions, 30},
        TablePort{"tesk_k5u_g3", kK5Regions, 30}, TablePort{"tesk_k5ux_g3", kK5Regions, 30},
        TablePort{"tesk_k5q_g9", kK5Regions, 30}, TablePort{"tesk_k5q_g8", kK5Regions, 30},
        TablePort{"wixa_k5_g8", kK5Regions, 30}, TablePort{"zarn_k5_g8", kK5Regions, 30},
        TablePort{"tesk_w5_g8", kW5Regions, 30}, TablePort{"tesk_w5ux_g8", kW5Regions, 30},
        TablePort{"tesk_n7x_g8", kN7xRegions, 30}, TablePort{"tesk_n7x_g5", kN7xRegions, 30}),
    name_of);

// The Tesk-P6 family's region file: eight first rows as one 16-byte block at 0x848, then eight
// heights as one at 0x858 (least significant byte first, regions not given 0), read back in the
// same order for the file written. With the regions off nothing goes to the sensor's rows.
struct RegionFileModel {
    const char* stem;
    bool reads; // the Tesk-G6-H3 writes the file but reads none
};

class P6RegionFiles : public model_testing::ModelPluginTest,
                      public ::testing::WithParamInterface<RegionFileModel> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load(GetParam().stem));
        ASSERT_NO_FATAL_FAILURE(open());
    }
    platform::testing::TempDir dir;
};

TEST_P(P6RegionFiles, GoAsTwoBlocksOfEightRowsAndHeights) {
    const model_testing::Bytes rows{10, 0, 100, 0, 44, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const model_testing::Bytes heights{4, 0, 8, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (GetParam().reads) {
        const std::string in = dir / "in.txt";
        std::ofstream(in) << "# three regions\n10\t4\n100 8\n300\t2\n";
        traffic();
        ASSERT_EQ(set_text("MROI.FileRead1", in.c_str()), 6);
        EXPECT_EQ(writes(traffic()), (std::vector<Transfer>{model_testing::W(0x848, rows),
                                                            model_testing::W(0x858, heights)}));
    } else {
        for (size_t i = 0; i < rows.size(); i += 2) {
            camera->set_register_le(static_cast<uint16_t>(0x848 + i), rows[i] | rows[i + 1] << 8,
                                    2);
            camera->set_register_le(static_cast<uint16_t>(0x858 + i),
                                    heights[i] | heights[i + 1] << 8, 2);
        }
    }
    // Opened again, the plug-in knows none of the registers: the blocks come from the camera.
    ASSERT_EQ(api.vzDeviceClose(0), 0);
    ASSERT_NO_FATAL_FAILURE(open());
    const std::string out = dir / "out.txt";
    ASSERT_EQ(set_text("MROI.FileSave1", out.c_str()), 0);
    EXPECT_EQ(traffic(),
              (std::vector<Transfer>{model_testing::R(0x848, 16), model_testing::R(0x858, 16)}));
    const std::string text = text_of(out);
    const std::string end = std::to_string(reg(0x100E, 2) - 1) + "\t1\n";
    EXPECT_NE(text.find("#Y\tH\n10\t4\n100\t8\n300\t2\n" + end), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Models, P6RegionFiles,
    ::testing::Values(RegionFileModel{"tesk_p6_g8", true}, RegionFileModel{"tesk_p6u_g8", true},
                      RegionFileModel{"tesk_p6q_g8", true}, RegionFileModel{"tesk_p6_g9", true},
                      RegionFileModel{"tesk_p6u_g9", true}, RegionFileModel{"tesk_p6q_g9", true},
                      RegionFileModel{"tesk_p3_g8", true}, RegionFileModel{"tesk_p3u_g8", true},
                      RegionFileModel{"tesk_p3q_g8", true}, RegionFileModel{"tesk_p3_g9", true},
                      RegionFileModel{"tesk_p3u_g9", true}, RegionFileModel{"tesk_p3q_g9", true},
                      RegionFileModel{"tesk_p3q_g5", true}, RegionFileModel{"tesk_t9_g8", true},
                      RegionFileModel{"tesk_t9q_g8", true}, RegionFileModel{"tesk_y5_g8", true},
                      RegionFileModel{"tesk_y5q_g8", true},
                      RegionFileModel{"tesk_g6_h3_g11", false}),
    [](const ::testing::TestParamInfo<RegionFileModel>& info) { return info.param.stem; });

// The counter-reset commands: one byte 1 to this model's register each time (never cached), and
// nothing to the Tesk-P6 register where the model keeps something else there. The second
// channel's command is active with both channels on.
struct CounterReset {
    const char* stem;
    const char* command;
    uint16_t address;
    bool dual = false;
};

class CounterResets : public model_testing::ModelPluginTest,
                      public ::testing::WithParamInterface<CounterReset> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load(GetParam().stem));
        ASSERT_NO_FATAL_FAILURE(open());
    }
};

TEST_P(CounterResets, WriteOneToTheModelsRegister) {
    const CounterReset& c = GetParam();
    if (c.dual) {
        ASSERT_EQ(set_bool("ResetCounter.Dual", 1), 6);
    }
    traffic();
    ASSERT_EQ(command(c.command), 6);
    ASSERT_EQ(command(c.command), 6);
    const auto sent = writes(traffic());
    ASSERT_EQ(sent.size(), 2u);
    for (const Transfer& t : sent)
        EXPECT_EQ(t, model_testing::W(c.address, {1}));
}

INSTANTIATE_TEST_SUITE_P(
    Models, CounterResets,
    ::testing::Values(CounterReset{"tesk_g6_h3_g11", "ResetCounter.OnNextTrigger", 0xB8},
                      CounterReset{"tesk_g6_h3_g11", "ResetCounter.OnNextTriggerRTC", 0xBC, true},
                      CounterReset{"tesk_t9_g8", "ResetCounter.OnNextTrigger", 0x108},
                      CounterReset{"tesk_t9_g8", "ResetCounter.OnNextTriggerRTC", 0x10C, true},
                      CounterReset{"tesk_t9q_g8", "ResetCounter.OnNextTrigger", 0x108},
                      CounterReset{"tesk_t9q_g8", "ResetCounter.OnNextTriggerRTC", 0x10C, true},
                      CounterReset{"tesk_p6_g8", "ResetCounter.OnNextTrigger", 0x108},
                      CounterReset{"tesk_p6u_g8", "ResetCounter.OnNextTrigger", 0x108},
                      CounterReset{"tesk_p6q_g8", "ResetCounter.OnNextTrigger", 0x108},
                      CounterReset{"tesk_p6_g9", "ResetCounter.OnNextTrigger", 0x108},
                      CounterReset{"tesk_p6u_g9", "ResetCounter.OnNextTrigger", 0x108},
                      CounterReset{"tesk_p6q_g9", "ResetCounter.OnNextTrigger", 0x108},
                      CounterReset{"tesk_y5_g8", "ResetCounter.OnNextTrigger", 0x108},
                      CounterReset{"tesk_y5q_g8", "ResetCounter.OnNextTrigger", 0x108},
                      CounterReset{"tesk_z4_g4", "ResetCounter.OnNextTrigger", 0x108}),
    [](const ::testing::TestParamInfo<CounterReset>& info) {
        std::string name = std::string(info.param.stem) + "_" + info.param.command;
        for (char& ch : name)
            if (ch == '.')
                ch = '_';
        return name;
    });

// The Tesk-G6-H3's registers for the handlers it takes from the Tesk-T9, Tesk-P6 and Tesk-Y5
// modules.
class G6h3Registers : public model_testing::ModelPluginTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load("tesk_g6_h3_g11"));
        ASSERT_NO_FATAL_FAILURE(open());
    }
    platform::testing::TempDir dir;
};

// The second channel's switch lies at 0xBB; the flip and mirror bits at 0x108 stay as they are.
TEST_F(G6h3Registers, DualChannelAndSensorRegisterUntouched) {
    const uint32_t sensor = reg(0x108, 2);
    traffic();
    ASSERT_EQ(set_bool("ResetCounter.Dual", 1), 6);
    EXPECT_EQ(reg(0xBB, 1) & 1u, 1u);
    EXPECT_EQ(get_int("ResetCounter.Dual"), 1);
    ASSERT_EQ(command("ResetCounter.OnNextTrigger"), 6);
    EXPECT_TRUE(at(writes(traffic()), 0x108).empty());
    EXPECT_EQ(reg(0x108, 2), sensor);
}

// Bad-pixel commands: their code to 0x201, which is polled until bits 0-1 clear. Column-correction
// commands: the busy bit at 0x23C read first, the code to 0x23D, then 0x23C polled until bit 0
// clears. The simulated camera keeps the bits set for 200 ms.
TEST_F(G6h3Registers, CorrectionCommandsWriteTheirCodeAndWaitForTheirStatus) {
    const struct {
        const char* command;
        uint16_t command_register;
        uint8_t code;
        uint16_t status;
        bool busy_first;
    } cases[] = {{"BadPixelCorrection.Calculate", 0x201, 1, 0x201, false},
                 {"BadPixelCorrection.SaveToFlash", 0x201, 2, 0x201, false},
                 {"BadPixelCorrection.LoadFromFlash", 0x201, 3, 0x201, false},
                 {"ColCorrection.Calculate", 0x23D, 4, 0x23C, true},
                 {"ColCorrection.SaveToFlash", 0x23D, 2, 0x23C, true},
                 {"ColCorrection.LoadFromFlash", 0x23D, 1, 0x23C, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        traffic();
        const uint64_t start = platform::clock::now_ms();
        ASSERT_EQ(command(c.command), 6);
        EXPECT_GE(platform::clock::now_ms() - start, 200u); // it waited for the camera
        const auto sent = on(traffic(), {c.command_register, c.status});
        ASSERT_GE(sent.size(), 3u);
        size_t i = 0;
        if (c.busy_first)
            EXPECT_EQ(sent[i++], model_testing::R(c.status, 1));
        EXPECT_EQ(sent[i++], model_testing::W(c.command_register, {c.code}));
        for (; i < sent.size(); ++i)
            EXPECT_EQ(sent[i], model_testing::R(c.status, 1)) << "transfer " << i;
        EXPECT_EQ(reg(c.status, 1) & 0x03u, 0u);
    }
}

// The selected list entry and column: the bad-pixel list address at 0x206 (2 bytes), its enable
// at 0x200 bit 0; the column address at 0x239 (2 bytes) before each access of the data port 0x238.
TEST_F(G6h3Registers, BadPixelAndColumnEntriesAddressTheirRegisters) {
    using model_testing::R;
    using model_testing::W;
    const struct {
        const char* what;
        std::function<StatusCode()> act;
        std::initializer_list<uint32_t> registers;
        std::vector<Transfer> expected;
    } cases[] = {
        {"bad-pixel address",
         [&] { return set_int("BadPixelCorrection.Address", 0x45); },
         {0x206},
         {W(0x206, {0x45, 0})}},
        {"bad-pixel enable",
         [&] { return set_bool("BadPixelCorrection.Enable", 1); },
         {0x200},
         {R(0x200, 1), W(0x200, {1})}}, // a bit of its register
        {"column address",
         [&] { return set_int("ColCorrection.Address", 0x123); },
         {0x239},
         {W(0x239, {0x23, 0x01})}},
        {"column data written",
         [&] { return set_int("ColCorrection.Data", -2); },
         {0x239, 0x238},
         {W(0x239, {0x23, 0x01}), W(0x238, {0xFE})}},
        {"column data read",
         [&] {
             StatusCode s = 0;
             EXPECT_EQ(get_int("ColCorrection.Data", &s), -2);
             return s;
         },
         {0x239, 0x238},
         {W(0x239, {0x23, 0x01}), R(0x238, 1)}},
        {"column enable",
         [&] { return set_bool("ColCorrection.Enable", 1); },
         {0x23B},
         {W(0x23B, {1})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        traffic();
        EXPECT_GE(c.act(), 0);
        EXPECT_EQ(on(traffic(), c.registers), c.expected);
    }
    EXPECT_EQ(camera->table(0x238)[0x123], 0xFE);
}

// A column-correction file of 100 values: the address 0 (2 bytes at 0x239), then the values to
// 0x238 in blocks of 31 with the register auto-increment off. Saved: for each block of 31 of the
// 1280 columns its start (low byte at 0x239, high byte at 0x23A), then the block read from 0x238.
TEST_F(G6h3Registers, ColumnCorrectionFilesGoThroughTheDataPortInBlocks) {
    using model_testing::R;
    using model_testing::W;
    std::string values;
    for (int i = 0; i < 100; ++i)
        values += std::to_string(i % 2 ? -i : i) + "\n";
    const std::string in = dir / "in.txt";
    std::ofstream(in) << "# columns\n" << values;
    traffic();
    ASSERT_EQ(set_text("FileRead1", in.c_str()), 6);
    const auto sent = traffic();
    const auto port = on(sent, {0x239, 0x23A, 0x238});
    ASSERT_EQ(port.size(), 5u);
    EXPECT_EQ(port[0], W(0x239, {0, 0}));
    for (size_t i = 1; i < port.size(); ++i)
        EXPECT_EQ(port[i].data.size(), i < 4 ? 31u : 7u) << "block " << i;
    // The auto-increment (0x07 bit 1) is off around the blocks and on again after them.
    const auto flags = at(writes(sent), 0x07);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0].data[0] & 0x02, 0);
    EXPECT_EQ(flags[1].data[0] & 0x02, 0x02);
    EXPECT_EQ(static_cast<int8_t>(camera->table(0x238)[99]), -99);

    const std::string out = dir / "out.txt";
    traffic();
    ASSERT_EQ(set_text("FileSave1", out.c_str()), 0);
    std::vector<Transfer> expected;
    for (int k = 0; k < 1280; k += 31) {
        expected.push_back(W(0x239, {static_cast<uint8_t>(k)}));
        expected.push_back(W(0x23A, {static_cast<uint8_t>(k >> 8)}));
        expected.push_back(R(0x238, static_cast<size_t>(std::min(31, 1280 - k))));
    }
    EXPECT_EQ(on(traffic(), {0x239, 0x23A, 0x238}), expected);
    const std::string text = text_of(out);
    EXPECT_NE(text.find("#\n" + values), std::string::npos);
}

// Frame combine on this model's registers: enable 0x2A0, frames 0x2A1 (2 bytes), time-out in
// tens at 0x2A3 (3 bytes), the forced time-out 0x2A6, the missed-combine counter 0x2A7, the
// pulse's inversion 0x2A8 and width in cycles at 0x2A9 (3 bytes).
TEST_F(G6h3Registers, FrameCombineEntriesWriteTheirRegisters) {
    using model_testing::W;
    const struct {
        const char* what;
        std::function<StatusCode()> act;
        uint16_t address;
        Transfer expected;
    } cases[] = {
        {"frames", [&] { return set_int("FrameCombine.NrOfFrames", 10); }, 0x2A1,
         W(0x2A1, {10, 0})},
        {"enable", [&] { return set_bool("FrameCombine.Enable", 1); }, 0x2A0, W(0x2A0, {1})},
        {"time-out", [&] { return set_int("FrameCombine.Timeout", 1230); }, 0x2A3,
         W(0x2A3, {123, 0, 0})},
        {"forced time-out", [&] { return command("FrameCombine.ForceTimeout"); }, 0x2A6,
         W(0x2A6, {1})},
        {"missed counter", [&] { return command("Counter.MissedFrameCombineReset"); }, 0x2A7,
         W(0x2A7, {0})},
        {"pulse inverted", [&] { return set_bool("FrameCombine.PulseInvert", 1); }, 0x2A8,
         W(0x2A8, {1})},
        {"pulse width", [&] { return set_float("FrameCombine.PulseWidth", 1.0f); }, 0x2A9,
         W(0x2A9, model_testing::le(80000, 3))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        traffic();
        EXPECT_GE(c.act(), 0);
        EXPECT_EQ(at(writes(traffic()), c.address), std::vector<Transfer>{c.expected});
    }
    EXPECT_EQ(get_int("FrameCombine.Timeout"), 1230);
    EXPECT_EQ(get_int("FrameCombine.NrOfFrames"), 10);
}

} // namespace
