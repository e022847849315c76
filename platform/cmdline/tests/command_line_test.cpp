// The shared parser as programs meet it: each command line of a small program that takes
// "-n N", "--out DIR", a flag "--list" and one or two operands, with the code it gives, what it
// prints and what it hands on.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A value as the parser hands it on: none, or a copy of the text (the parser's pointers lead
// into the argument strings, which end with the parse).
std::optional<std::string> Value(const char* value) {
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

struct Parsed {
    int code = 0;
    std::string out, err;
    std::optional<std::string> frames, folder, list;
    std::vector<std::string> operands;
};

Parsed parse(std::vector<std::string> args, int min_operands = 1, int max_operands = 2,
             int options_first = 0) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    vz_option options[] = {{"-n", "--frames", 1, nullptr},
                           {"--out", nullptr, 1, nullptr},
                           {"--list", nullptr, 0, nullptr},
                           {nullptr, nullptr, 0, nullptr}};
    std::vector<const char*> operands(argv.size());
    int count = -1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Parsed p;
    p.code = vz_parse_command_line(static_cast<int>(argv.size()), argv.data(), "prog",
                                   "Usage: prog\n", options, min_operands, max_operands,
                                   options_first, operands.data(), &count);
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    p.frames = Value(options[0].value);
    p.folder = Value(options[1].value);
    p.list = Value(options[2].value);
    p.operands.assign(operands.begin(), operands.begin() + count);
    return p;
}

TEST(CommandLine, GoodLinesHandOnTheirValuesAndOperands) {
    const struct {
        std::vector<std::string> args;
        const char* frames;
        const char* folder;
        const char* list;
        std::vector<std::string> operands;
    } cases[] = {
        {{"a"}, nullptr, nullptr, nullptr, {"a"}},
        {{"-n", "5", "a", "--out", "d"}, "5", "d", nullptr, {"a"}},
        {{"--frames", "5", "--out=d", "a", "b"}, "5", "d", nullptr, {"a", "b"}},
        {{"a", "--list"}, nullptr, nullptr, "", {"a"}},
        {{"-n", "1", "-n", "2", "a"}, "2", nullptr, nullptr, {"a"}}, // the last one counts
        {{"a", "-5"}, nullptr, nullptr, nullptr, {"a", "-5"}},       // a negative number
        {{"a", "-0.5"}, nullptr, nullptr, nullptr, {"a", "-0.5"}},
        {{"--", "--list"}, nullptr, nullptr, nullptr, {"--list"}}, // after "--": an operand
        {{"-n", "-h", "a"}, "-h", nullptr, nullptr, {"a"}},        // a value, not help
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.code, VZ_COMMAND_LINE_GO_ON) << c.args[0] << p.err;
        EXPECT_EQ(p.out + p.err, "");
        EXPECT_EQ(p.frames, Value(c.frames));
        EXPECT_EQ(p.folder, Value(c.folder));
        EXPECT_EQ(p.list, Value(c.list));
        EXPECT_EQ(p.operands, c.operands);
    }
}

TEST(CommandLine, HelpWinsAndEveryRefusalNamesWhatItRefuses) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--help"}, 0, "Usage: prog\n", ""},
        {{"a", "-h"}, 0, "Usage: prog\n", ""},
        {{"--bogus", "--help"}, 0, "Usage: prog\n", ""},
        {{"a", "--bogus"}, 2, "", "prog: unknown option \"--bogus\"\nUsage: prog\n"},
        {{"a", "-x"}, 2, "", "prog: unknown option \"-x\"\nUsage: prog\n"},
        {{"a", "--bogus=1"}, 2, "", "prog: unknown option \"--bogus\"\nUsage: prog\n"},
        {{"a", "-n"}, 2, "", "prog: option \"-n\" needs a value\nUsage: prog\n"},
        {{"a", "--list=yes"}, 2, "", "prog: option \"--list\" takes no value\nUsage: prog\n"},
        {{"a", "b", "c"}, 2, "", "prog: unexpected argument \"c\"\nUsage: prog\n"},
        {{}, 2, "", "prog: an argument is missing\nUsage: prog\n"},
        {{"--bogus", "a", "b", "c"}, 2, "", "prog: unknown option \"--bogus\"\nUsage: prog\n"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.code, c.code) << p.err;
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(p.err, c.err);
    }
}

// A program whose operands may begin with '-' (a value to write) stops reading options at its
// first operand; before it, an option is still an option.
TEST(CommandLine, OptionsFirstKeepsLaterArgumentsAsOperands) {
    Parsed p = parse({"a", "--bogus"}, 0, 2, 1);
    EXPECT_EQ(p.code, VZ_COMMAND_LINE_GO_ON);
    EXPECT_EQ(p.operands, (std::vector<std::string>{"a", "--bogus"}));
    p = parse({"--bogus", "a"}, 0, 2, 1);
    EXPECT_EQ(p.code, 2);
    EXPECT_EQ(p.err, "prog: unknown option \"--bogus\"\nUsage: prog\n");
    p = parse({}, 0, 0, 1);
    EXPECT_EQ(p.code, VZ_COMMAND_LINE_GO_ON);
}

} // namespace
