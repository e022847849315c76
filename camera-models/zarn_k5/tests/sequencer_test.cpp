// The image sequencer of the Zarn-K5-g8 plug-in on its simulated camera: a program file into the
// camera's sequencer memory, the dump of that memory, switching the sequencer on and off, and the
// files and states that refuse a load.
#include "comma_locale.h"
#include "zarn_test.h"

#include "model_testing/camtest.h"
#include "platform/temp_dir.h"
#include "simulators/ecam_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using model_testing::at;
using model_testing::W;
using model_testing::writes;

// Entry n of the sequencer memory starts at kMemory + 4 * n, because an entry takes four bytes.
constexpr uint16_t kMemory = 0x7000;
const std::string kFixtures = VZ_FIXTURES;

// Binary mode keeps line ends as they are on disk, so comparing two files also compares those. A
// file that cannot be opened gives an empty string.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the plug-in opens it.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The program that fixtures/program.seq compiles to, entry by entry.
const std::vector<std::pair<uint16_t, uint16_t>> kProgram = {
    {0x17, 0x7F}, {0x18, 0x02}, {0x104, 0x7F}, {0x105, 0x02}, {0x13, 0x40},  {0x14, 0x01},
    {0x17, 0xBF}, {0x18, 0x03}, {0x100, 0x40}, {0x101, 0x01}, {0x104, 0xBF}, {0x105, 0x03},
    {0x21, 0xA8}, {0x22, 0x61}, {0x23, 0},     {0x26, 0},     {0x27, 4},     {0x81, 1},
    {0xFFFA, 1},  {0x21, 0x50}, {0x22, 0xC3},  {0x23, 0},     {0x81, 2},     {0xFFF4, 3},
    {0xFFF8, 0},  {0xFFFF, 0}};

// Lays a program out as the camera stores it: address, then value, both 16 bits with the low byte
// first. The entry {0x104, 0x7F} becomes 04 01 7F 00.
std::vector<uint8_t> image_of(const std::vector<std::pair<uint16_t, uint16_t>>& program) {
    std::vector<uint8_t> bytes;
    for (const auto& [address, value] : program)
        bytes.insert(bytes.end(),
                     {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                      static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
    return bytes;
}

class SequencerTest : public zarn_testing::ZarnTest {
protected:
    // A fatal failure in start() is passed on here, so the test body is skipped instead of running
    // without an open camera.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
    std::vector<uint8_t> memory(size_t entries) { return camera->peek(kMemory, 4 * entries); }
    platform::testing::TempDir dir;
};

TEST_F(SequencerTest, AProgramFileFillsTheSequencerMemory) {
    // Drops the transfers recorded while opening, so that the count below covers the load alone.
    traffic();
    EXPECT_EQ(set_text("Sequencer.FileRead", (kFixtures + "/program.seq").c_str()), 0);
    // One entry more than the program is read, so that a stop or any other extra entry behind it
    // would show.
    EXPECT_EQ(memory(kProgram.size() + 1), [] {
        auto bytes = image_of(kProgram);
        bytes.insert(bytes.end(), 4, 0); // nothing after the program, no stop appended
        return bytes;
    }());
    // One 4-byte transfer per entry.
    EXPECT_EQ(writes(traffic()).size(), kProgram.size());
    EXPECT_EQ(get_text("Sequencer.FileRead"), "");
}

TEST_F(SequencerTest, TheDumpMatchesItsFixture) {
    ASSERT_EQ(set_text("Sequencer.FileRead", (kFixtures + "/program.seq").c_str()), 0);
    const std::string dump = dir / "dump.txt";
    EXPECT_EQ(set_text("Sequencer.Dump", dump.c_str()), 0);
    EXPECT_EQ(file_bytes(dump), file_bytes(kFixtures + "/program_dump.txt"));
}

TEST_F(SequencerTest, AReadOnlySourceLoads) {
    const std::string source = dir / "readonly.seq";
    // The two lines differ in their ending, CR LF after the first and nothing after the last. Both
    // must still compile, to 0xFFFE with 100 and 0xFFFF with 0.
    write_text(source, "SEQ_SLEEP 100\r\nSEQ_STOP");
    // Replaces the whole permission set, so an ordinary user can open the file for reading but not
    // for writing.
    std::filesystem::permissions(source, std::filesystem::perms::owner_read);
    EXPECT_EQ(set_text("Sequencer.FileRead", source.c_str()), 0);
    EXPECT_EQ(memory(2), image_of({{0xFFFE, 100}, {0xFFFF, 0}}));
}

TEST_F(SequencerTest, TimesReadTheDecimalPointUnderACommaLocale) {
    zarn_testing::CommaLocale german;
    // Without the comma locale in force the test would pass without proving anything.
    ASSERT_TRUE(german.active());
    const std::string source = dir / "exposure.seq";
    // 1.5 ms is 60000 cycles, or 15000 units, which is 0x3A98 and goes low byte first into 0x21 to
    // 0x23. A parser that followed the locale would stop at the point and load 1 ms, 10000 units.
    write_text(source, "ExposureTime 1.5\n");
    EXPECT_EQ(set_text("Sequencer.FileRead", source.c_str()), 0);
    // 1.5 ms at 40 MHz: 15000 units of four cycles, clear cycles capped at 1024.
    EXPECT_EQ(memory(5), image_of({{0x21, 0x98}, {0x22, 0x3A}, {0x23, 0}, {0x26, 0}, {0x27, 4}}));
}

TEST_F(SequencerTest, RefusedLoadsWriteNothing) {
    const std::string big = dir / "big.seq", unknown = dir / "unknown.seq";
    std::string program;
    // Every line compiles to three entries: 341 lines make 1023 and would still fit, so 342 is the
    // smallest count that exceeds 1024.
    for (int i = 0; i < 342; ++i)
        program += "Counter.Image 1\n"; // 1026 entries
    write_text(big, program);
    // The first line is valid on purpose: its entry must not reach the camera when the second line
    // is refused.
    write_text(unknown, "SEQ_SLEEP 1\nNo.Such.Property 1\n");
    const struct {
        const char* name;
        std::string path;
        StatusCode status;
    } cases[] = {{"missing file", dir / "none.seq", -798},
                 {"more than 1024 entries", big, -798},
                 {"unknown property", unknown, -1000}};
    // A non-zero pattern in the first entry reveals a load that clears the memory as well as one
    // that fills it.
    camera->poke(kMemory, {1, 2, 3, 4});
    for (const auto& c : cases) {
        traffic();
        // GoogleTest allows one capture of standard output at a time, so each pass has to fetch
        // its output before the next begins.
        testing::internal::CaptureStdout();
        EXPECT_EQ(set_text("Sequencer.FileRead", c.path.c_str()), c.status) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(at(writes(traffic()), kMemory).empty()) << c.name;
        EXPECT_EQ(memory(1), (std::vector<uint8_t>{1, 2, 3, 4})) << c.name;
        if (c.status == -1000) {
            // The reported line number counts from zero: the unknown property stands on the second
            // line of the file.
            EXPECT_EQ(out, "LineNr: 1, No.Such.Property 1\n"
                           "Error: property not found: No.Such.Property\n");
        }
    }
}

TEST_F(SequencerTest, LoadingWhileEnabledIsRefused) {
    ASSERT_EQ(set_bool("Sequencer.Enable", 1), 0);
    traffic();
    EXPECT_EQ(set_text("Sequencer.FileRead", (kFixtures + "/program.seq").c_str()), -999);
    // Stricter than for the other refusals: no write to any address may appear, not just none to
    // the sequencer memory.
    EXPECT_TRUE(writes(traffic()).empty());
}

TEST_F(SequencerTest, EnablingSwitchesTheSensorUpdateInterleaveAndCurvixOff) {
    // Interleave and Curvix exclude each other: one run with each.
    const struct {
        const char* setting;
        int32_t type;
        int32_t value;
    } cases[] = {{"Trigger.Interleave", VZ_BOOL, 1}, {"Curvix.Mode", VZ_MODE, 2}};
    // Each pass ends with the sequencer disabled again, so the next setting can be made from that
    // state.
    for (const auto& c : cases) {
        ASSERT_EQ(set(c.setting, c.type, c.value), 6) << c.setting;
        EXPECT_EQ(set_bool("Sequencer.Enable", 1), 0) << c.setting;
        EXPECT_EQ(reg(0x4E, 1) & 1, 0u) << c.setting;
        EXPECT_EQ(get_int(c.setting), 0) << c.setting;
        EXPECT_EQ(get_int("Sequencer.Enable"), 1) << c.setting;
        EXPECT_EQ(reg(0x82E, 1) & 8, 8u) << c.setting;
        EXPECT_EQ(set_bool("Sequencer.Enable", 0), 32) << c.setting;
        EXPECT_EQ(reg(0x4E, 1) & 1, 1u) << c.setting;
    }
}

TEST_F(SequencerTest, DisablingWaitsForTheCameraAndAsksForAReread) {
    ASSERT_EQ(set_bool("Sequencer.Enable", 1), 0);
    ASSERT_EQ(reg(0x802, 1) & 4, 0u); // busy follows the enable after 20 ms
    clock.advance(25);
    ASSERT_EQ(get_int("Sequencer.Busy"), 1);
    // Brings the value into the plug-in's cache; the read after disabling then shows whether that
    // cache was dropped.
    get_int("ROI.X0");
    const uint64_t before = platform::clock::now_ms();
    EXPECT_EQ(set_bool("Sequencer.Enable", 0), 32);
    // The busy bit follows the disable with the same 20 ms delay, so a shorter time would mean
    // that the call did not wait for it.
    EXPECT_GE(platform::clock::now_ms() - before, 20u);
    EXPECT_EQ(reg(0x4E, 1) & 1, 1u);
    traffic();
    get_int("ROI.X0");
    EXPECT_FALSE(traffic().empty()); // the cache was forgotten
}

TEST_F(SequencerTest, ABusyStateThatNeverEndsTimesOut) {
    // With the delay at kNever the busy bit no longer follows the enable, so the 4 poked next
    // stays set and disabling must give up with -1019.
    camera->set_follow_delay(0x802, simulators::ecam_models::kNever);
    camera->poke(0x802, {4});
    ASSERT_EQ(set_bool("Sequencer.Enable", 1), 0);
    EXPECT_EQ(set_bool("Sequencer.Enable", 0), -1019);
}

TEST_F(SequencerTest, ADumpThatCannotBeCreatedFails) {
    traffic();
    EXPECT_EQ(set_text("Sequencer.Dump", (dir / "no/such/folder/dump.txt").c_str()), -798);
    // The file has to be opened before the memory is read: a dump that cannot be written costs no
    // transfer.
    EXPECT_TRUE(traffic().empty());
    // Here the path exists but is a folder, which cannot be opened as a file for writing.
    EXPECT_EQ(set_text("Sequencer.Dump", dir.path.c_str()), -798);
}

TEST(SequencerThroughCamtest, LoadsAndDumpsAProgram) {
    platform::testing::TempDir dir;
    const std::string dump = dir / "dump.txt";
    const std::string out = model_testing::run_camtest(
        VZ_CAMTEST, "zarn_k5_g8", "0 Sequencer.FileRead '" + kFixtures + "/program.seq'");
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    // Each camtest run opens a fresh simulated camera: load and dump in one run of the plug-in is
    // what the plug-in tests check; here the dump of the power-up memory reads back as zeros.
    model_testing::run_camtest(VZ_CAMTEST, "zarn_k5_g8", "0 Sequencer.Dump '" + dump + "'");
    const std::string bytes = file_bytes(dump);
    // Fifteen characters cover the first line, its line end and the start of the second line.
    EXPECT_EQ(bytes.substr(0, 15), "0x0  0x0  0x0\n0");
    // One line per entry, over the same 1024 entries that limit a load.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1024);
}

} // namespace
