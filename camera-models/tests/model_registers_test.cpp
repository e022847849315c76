// Every model's plug-in on its simulated camera: the handlers a model shares with other families
// (LUT and region files, counter resets) reach this model's registers, in this model's block
// sizes, as the bytes on the wire show.
#include "model_testing/model_plugin_test.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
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

// The second channel's switch of the Tesk-G6-H3 lies at 0xBB; its flip and mirror bits at 0x108
// stay as they are.
class G6h3ResetCounter : public model_testing::ModelPluginTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load("tesk_g6_h3_g11"));
        ASSERT_NO_FATAL_FAILURE(open());
    }
};

TEST_F(G6h3ResetCounter, DualChannelAndSensorRegisterUntouched) {
    const uint32_t sensor = reg(0x108, 2);
    traffic();
    ASSERT_EQ(set_bool("ResetCounter.Dual", 1), 6);
    EXPECT_EQ(reg(0xBB, 1) & 1u, 1u);
    EXPECT_EQ(get_int("ResetCounter.Dual"), 1);
    ASSERT_EQ(command("ResetCounter.OnNextTrigger"), 6);
    EXPECT_TRUE(at(writes(traffic()), 0x108).empty());
    EXPECT_EQ(reg(0x108, 2), sensor);
}

} // namespace
