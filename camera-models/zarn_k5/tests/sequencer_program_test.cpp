// The sequencer program compiler on small source texts, with a resolver that knows the
// registers and command codes of the Zarn-K5 tree the programs use.
#include "zarn_k5/sequencer_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace seq = zarn::sequencer;
using Program = std::vector<std::pair<uint16_t, uint16_t>>;

// Feeds source texts to the sequencer compiler and checks the address and value pairs, the status
// and the messages that come back. This resolver stands in for the camera's property tree: find
// answers with a register's address and size in bytes, read with a command's code, and either
// reports an unknown path. Names such as Window.X or DigitalGain are absent from its tables, so
// the compiler has to turn them into register names before it asks. No camera is needed, since
// clock and sensor width are passed in.
class FakeTree : public seq::Resolver {
public:
    StatusCode find(const std::string& path, seq::Property* p) override {
        static const std::map<std::string, std::pair<uint32_t, int>> registers = {
            {"ROI.X0", {0x13, 2}},
            {"ROI.X1", {0x17, 2}},
            {"ROI.Y0", {0x15, 2}},
            {"ROI.Y1", {0x19, 2}},
            {"DP_ROI.X0", {0x100, 2}},
            {"DP_ROI.Y0", {0x102, 2}},
            {"DP_ROI.X1", {0x104, 2}},
            {"DP_ROI.Y1", {0x106, 2}},
            {"ExposureCyclesAux", {0x21, 3}},
            {"ClearRSCycles", {0x26, 2}},
            {"DigitalGainAux", {0x81, 1}},
            {"DigitalOffsetAux", {0x8E, 2}},
            {"EnStatusLine", {0x92, 1}},
            {"Counter.Image", {0x86, 3}},
            {"Trigger.BurstTriggerPeriodCycles", {0x65, 3}},
            {"Trigger.BurstTriggerDelayCycles", {0x6B, 3}}};
        // Known, but without a register of its own, so address and size stay unset. The compiler
        // still accepts it, turning the time into the exposure and clear cycle registers.
        if (path == "ExposureTime") {
            p->is_register = false;
            return 0;
        }
        const auto it = registers.find(path);
        if (it == registers.end())
            return seq::kUnknownProperty;
        *p = {true, it->second.first, it->second.second};
        return 0;
    }
    StatusCode read(const std::string& path, int32_t* value) override {
        // The keys carry the prefix "Sequencer." that sources leave out; the compiler puts it
        // before a command's name.
        static const std::map<std::string, int32_t> codes = {
            {"Sequencer.SEQ_STOP", 0xFFFF},   {"Sequencer.SEQ_SLEEP", 0xFFFE},
            {"Sequencer.SEQ_GOSUB", 0xFFFC},  {"Sequencer.SEQ_ENDSUB", 0xFFFB},
            {"Sequencer.SEQ_JUMP", 0xFFF8},   {"Sequencer.SEQ_LOOPINIT", 0xFFF5},
            {"Sequencer.SEQ_LOOPEND", 0xFFF4}};
        const auto it = codes.find(path);
        if (it == codes.end())
            return seq::kUnknownProperty;
        *value = it->second;
        return 0;
    }
};

// Milliseconds become cycles by this clock: 10 ms are 400000 cycles, or 100000 units of four,
// which is 0x0186A0 and appears as the bytes 0xA0, 0x86 and 1.
constexpr float kClock = 40e6f; // exposure clock of the simulated camera
// Columns run from 0 to 1311, which is where a window's end is cut: 200 columns from 1200 would
// end at 1399 and end at 1311 instead.
constexpr int kWidth = 1312;

seq::Result compile(const std::string& text) {
    // A new tree for each call, so no case depends on the one before.
    FakeTree tree;
    return seq::compile(text, tree, kClock, kWidth);
}

Program program_of(const seq::Result& r) {
    Program out;
    for (const auto& e : r.program)
        out.emplace_back(e.address, e.value);
    return out;
}

TEST(SequencerProgram, SourcesBecomeTheirEntries) {
    // A label takes no entry itself and stands for the index of the entry after it, counted from
    // 0. A jump to a label that does not exist gets 0, and the first of two equal labels counts. A
    // command that lacks its argument at the end of the text is dropped without an error.
    const struct {
        const char* name;
        const char* source;
        // Registers are written one byte per entry, low byte first, at rising addresses. Window.X
        // 100 after Window.W 200 moves the end to 299, or 0x12B, giving 43 at 0x17 and 1 at 0x18,
        // with the same bytes repeated for the data path. Unlike the window setters, the compiler
        // neither rounds to steps of 32 nor raises the end to a minimum column.
        Program expected;
    } cases[] = {
        {"jump back to a label",
         "LOOP: SEQ_SLEEP 100\nSEQ_JUMP LOOP\n",
         {{0xFFFE, 100}, {0xFFF8, 0}}},
        {"jump ahead to a label",
         "SEQ_SLEEP 1 SEQ_JUMP LOOP SEQ_SLEEP 2 LOOP: SEQ_STOP",
         {{0xFFFE, 1}, {0xFFF8, 3}, {0xFFFE, 2}, {0xFFFF, 0}}},
        {"jump to an entry number", "SEQ_JUMP 5", {{0xFFF8, 5}}},
        {"jump to an unknown label", "SEQ_SLEEP 1 SEQ_JUMP NOWHERE", {{0xFFFE, 1}, {0xFFF8, 0}}},
        {"two labels in a row",
         "SEQ_SLEEP 1 A: B: SEQ_SLEEP 2 SEQ_JUMP A SEQ_GOSUB B",
         {{0xFFFE, 1}, {0xFFFE, 2}, {0xFFF8, 1}, {0xFFFC, 1}}},
        {"first of duplicate labels", "A: SEQ_SLEEP 1 A: SEQ_JUMP A", {{0xFFFE, 1}, {0xFFF8, 0}}},
        {"commands without argument",
         "SEQ_STOP SEQ_ENDSUB SEQ_SLEEP 100",
         {{0xFFFF, 0}, {0xFFFB, 0}, {0xFFFE, 100}}},
        {"command and argument on two lines", "SEQ_LOOPINIT\n  7\n", {{0xFFF5, 7}}},
        {"comments to the end of their line",
         "# a program\nSEQ_SLEEP 3 #x SEQ_STOP\nSEQ_STOP",
         {{0xFFFE, 3}, {0xFFFF, 0}}},
        {"a comment at the very end", "SEQ_STOP\n#", {{0xFFFF, 0}}},
        {"an argument missing at the end", "SEQ_STOP SEQ_SLEEP", {{0xFFFF, 0}}},
        {"window start after a width",
         "Window.W 200 Window.X 100",
         {{0x17, 199},
          {0x18, 0},
          {0x104, 199},
          {0x105, 0},
          {0x13, 100},
          {0x14, 0},
          {0x17, 43},
          {0x18, 1},
          {0x100, 100},
          {0x101, 0},
          {0x104, 43},
          {0x105, 1}}},
        {"window start past the sensor end",
         "Window.W 200 Window.X 1200",
         {{0x17, 199},
          {0x18, 0},
          {0x104, 199},
          {0x105, 0},
          {0x13, 0xB0},
          {0x14, 4},
          {0x17, 0x1F},
          {0x18, 5},
          {0x100, 0xB0},
          {0x101, 4},
          {0x104, 0x1F},
          {0x105, 5}}},
        {"window height unlimited",
         "Window.H 2000",
         {{0x19, 0xCF}, {0x1A, 7}, {0x106, 0xCF}, {0x107, 7}}},
        {"window row keeps the height",
         "Window.H 100 Window.Y 10",
         {{0x19, 99},
          {0x1A, 0},
          {0x106, 99},
          {0x107, 0},
          {0x15, 10},
          {0x16, 0},
          {0x19, 109},
          {0x1A, 0},
          {0x102, 10},
          {0x103, 0},
          {0x106, 109},
          {0x107, 0}}},
        {"equal clear cycles written once",
         "ExposureTime 10 ExposureTime 20",
         {{0x21, 0xA0},
          {0x22, 0x86},
          {0x23, 1},
          {0x26, 0},
          {0x27, 4},
          {0x21, 0x40},
          {0x22, 0x0D},
          {0x23, 3}}},
        {"short exposure clear cycles",
         "ExposureTime 0.02",
         {{0x21, 200}, {0x22, 0}, {0x23, 0}, {0x26, 0x20}, {0x27, 3}}},
        {"a three-byte register low byte first",
         "Trigger.BurstTriggerPeriodTime 2",
         {{0x65, 0x80}, {0x66, 0x38}, {0x67, 0x01}}},
        {"raw register write", "0x0081 0x0002", {{0x81, 2}}},
        {"raw write without prefix on the value", "0x1A2B ff", {{0x1A2B, 0xFF}}},
        {"digital gain into its register byte", "DigitalGain 3", {{0x81, 3}}},
        {"a negative offset's bytes", "DigitalOffset -2", {{0x8E, 0xFE}, {0x8F, 0xFF}}},
        {"other names as they are",
         "Counter.Image 258 EnStatusLine 1",
         {{0x86, 2}, {0x87, 1}, {0x88, 0}, {0x92, 1}}},
    };
    for (const auto& c : cases) {
        const seq::Result r = compile(c.source);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(program_of(r), c.expected) << c.name;
    }
}

TEST(SequencerProgram, RefusedSources) {
    // One character too many: 63 is the longest token accepted. The label case drops one letter
    // and adds the colon, so the colon counts towards the length.
    const std::string long_token(64, 'A');
    std::string statements, entries;
    for (int i = 0; i < 512; ++i)
        statements += "SEQ_STOP\n";
    // Each Window.X sets start and end in two places, four registers in all, so 128 statements
    // reach 512. Their two-byte registers make exactly 1024 program entries, which is still
    // allowed, so only the limit on translated entries is exceeded.
    for (int i = 0; i < 128; ++i)
        entries += "Window.X 0\n"; // 512 translated entries
    std::string program;
    // Three bytes for each of 342 statements make 1026 entries, while the statements and
    // translated entries stay under 511. That singles out the limit on the program itself.
    for (int i = 0; i < 342; ++i)
        program += "Counter.Image 1\n"; // 1026 program entries
    const struct {
        const char* name;
        std::string source;
        StatusCode status;
        // LineNr counts statements from 0, not lines of text: Nothing.Here stands on the first
        // line but is reported as 1 because SEQ_STOP precedes it.
        const char* messages;
    } cases[] = {
        {"unknown property", "SEQ_STOP Nothing.Here 3", -1000,
         "LineNr: 1, Nothing.Here 3\nError: property not found: Nothing.Here\n"},
        {"unknown command", "SEQ_NOPE 1", -1000,
         "LineNr: 0, SEQ_NOPE 1\nError: property not found: Sequencer.SEQ_NOPE\n"},
        {"more than 511 statements", statements, -798, ""},
        {"more than 511 translated entries", entries, -798, ""},
        {"more than 1024 program entries", program, -798, ""},
        {"a name of 64 characters", long_token + " 1", -798, ""},
        {"an argument of 64 characters", "SEQ_SLEEP " + long_token, -798, ""},
        {"a label of 64 characters", long_token.substr(1) + ":", -798, ""},
    };
    for (const auto& c : cases) {
        const seq::Result r = compile(c.source);
        EXPECT_EQ(r.status, c.status) << c.name;
        // A refusal gives no partial program, even when valid statements came before the faulty
        // one.
        EXPECT_TRUE(r.program.empty()) << c.name;
        if (c.messages) {
            EXPECT_EQ(r.messages, c.messages) << c.name;
        }
    }
}

TEST(SequencerProgram, HandlerPropertiesAreRefusedByName) {
    class HandlerTree : public FakeTree {
        StatusCode find(const std::string& path, seq::Property* p) override {
            // Answers as FakeTree does for ExposureTime, a known property without a register. The
            // compiler has no translation for this one and must refuse it.
            if (path == "FrameTime") {
                p->is_register = false;
                return 0;
            }
            return FakeTree::find(path, p);
        }
    } tree;
    const seq::Result r = seq::compile("SEQ_STOP FrameTime 5", tree, kClock, kWidth);
    EXPECT_EQ(r.status, -1000);
    // Unlike an unknown property, this refusal names no statement number.
    EXPECT_EQ(r.messages, "Error: property has handler: FrameTime\n");
}

TEST(SequencerProgram, NumbersAsTheFileReadsThem) {
    // Reading skips leading blanks, stops at the first character that is not a digit and gives 0
    // when there is none. Numbers out of range are held at the nearest 32-bit limit instead of
    // wrapping.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"42", 42},
                 {"  -7x", -7},
                 {"+3", 3},
                 {"abc", 0},
                 {"", 0},
                 {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1}};
    for (const auto& c : cases)
        EXPECT_EQ(seq::read_integer(c.text), c.value) << c.text;
}

TEST(SequencerProgram, TheDumpMatchesItsFixture) {
    // Four bytes per entry; everything not set below stays zero.
    std::vector<uint8_t> memory(4 * seq::kMaxEntries, 0);
    const uint8_t first[] = {0xFE, 0xFF, 0x64, 0x00, 0x81, 0x00, 0x03, 0x00, 0xF8, 0xFF, 0, 0};
    std::copy(std::begin(first), std::end(first), memory.begin());
    // Entry 1023 is filled too, so the test covers the far end of the memory as well as its start.
    memory[4 * 1023] = 0xAB;
    memory[4 * 1023 + 3] = 0x12;
    // Opened in binary so that line ends are compared byte for byte.
    std::ifstream in(VZ_FIXTURES "/dump.txt", std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(seq::format_dump(memory.data()), expected.str());
}

} // namespace
