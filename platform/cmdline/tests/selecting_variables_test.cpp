// The variables that select simulated devices: each takes its documented values, and every other
// value is refused by name, by the shared parser and the GUI programs' check with 2, help still
// answering first.
#include "platform/command_line.h"
#include "platform/gui_command_line.h"
#include "platform/selecting_variables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Sets one variable for the life of the object; the others are unset meanwhile.
class Environment {
public:
    // Clears all four variables before setting the one asked for, so a value inherited from the
    // shell cannot be reported in its place. A null value leaves the named variable unset too,
    // which is how the unset case is made.
    Environment(const char* name, const char* value) {
        for (const char* v : kNames)
            ::unsetenv(v);
        if (value != nullptr)
            ::setenv(name, value, 1);
    }
    // Clears the variables and does not put back what was there before, so a value the process was
    // started with is gone once the first of these objects has been made.
    ~Environment() {
        for (const char* v : kNames)
            ::unsetenv(v);
    }
    // The switched-off test below walks this same list, so a name left out here would be neither
    // cleared between cases nor covered by that test.
    static constexpr const char* kNames[] = {"VZ_GEV_SIMULATED", "VZ_U3V_SIMULATED",
                                             "VZ_USB2_SIMULATED", "VZ_CAM3D_MODEL"};
};

TEST(SelectingVariables, DocumentedValuesSelectAndUnsetEmptyOrZeroSelectsNothing) {
    const struct {
        const char* name;
        const char* value;
        // An empty optional means nothing is selected, which is not the same as 0: "1" of
        // VZ_GEV_SIMULATED and "F2" both select 0. Camera types count up from F2, so F5 gives 3
        // and F7 gives 5, while the two device counts are returned as written.
        std::optional<uint32_t> selected;
    } cases[] = {
        {"VZ_GEV_SIMULATED", "1", 0u},
        {"VZ_U3V_SIMULATED", "1", 1u},
        {"VZ_U3V_SIMULATED", "20", 20u},
        {"VZ_USB2_SIMULATED", "1", 1u},
        {"VZ_USB2_SIMULATED", "16", 16u},
        {"VZ_CAM3D_MODEL", "F2", 0u},
        {"VZ_CAM3D_MODEL", "F5", 3u},
        {"VZ_CAM3D_MODEL", "F7", 5u},
        {"VZ_GEV_SIMULATED", "", {}},
        {"VZ_CAM3D_MODEL", "", {}},
        {"VZ_U3V_SIMULATED", nullptr, {}},
        // 0 is the off of every one of them, as scripts have long written it.
        {"VZ_GEV_SIMULATED", "0", {}},
        {"VZ_U3V_SIMULATED", "0", {}},
        {"VZ_USB2_SIMULATED", "0", {}},
        {"VZ_CAM3D_MODEL", "0", {}},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so each case starts with the other three variables
        // unset.
        const Environment env(c.name, c.value);
        const platform::Selection s = platform::read_selecting_variable(c.name);
        // A null value is replaced by a text because streaming a null character pointer is
        // undefined.
        EXPECT_EQ(s.value, c.selected) << c.name << "=" << (c.value ? c.value : "(unset)");
        EXPECT_EQ(s.problem, "") << c.name;
        // This check takes no name and so speaks for the variables as a whole; an empty answer
        // depends on the others being unset here.
        EXPECT_EQ(platform::selecting_variables_problem(), "") << c.name;
    }
}

// The lists hold near misses. 21 and 17 are one past the upper limits, and 4294967297 is 2^32 + 1,
// which would pass as 1 if it were cut to 32 bits. "00", " 0" and "-0" show that only the exact
// text "0" switches off.
TEST(SelectingVariables, EveryOtherValueIsRefusedByNameWithWhatIsTaken) {
    const struct {
        const char* name;
        std::vector<const char*> values;
        const char* taken; // "... is not <taken>"
    } cases[] = {
        {"VZ_GEV_SIMULATED",
         {"yes", "2", "true", " 1", "1 ", "01", "00", " 0", "0 ", "-0"},
         "a switch of the simulated GigE Vision cameras (1; 0, empty or unset selects none)"},
        {"VZ_U3V_SIMULATED",
         {"abc", "21", "-1", "2x", "4294967297", "00"},
         "a number of simulated USB3 Vision devices (1 to 20; 0, empty or unset selects "
         "none)"},
        {"VZ_USB2_SIMULATED",
         {"two", "17", "-1", "1.5", "0x"},
         "a number of simulated boards (1 to 16; 0, empty or unset selects none)"},
        {"VZ_CAM3D_MODEL",
         {"F9", "f4", "F1", "F44", "4", "F4 ", "F0"},
         "a simulated 3D camera type (F2, F3, F4, F5, F6 or F7; 0, empty or unset selects "
         "none)"},
    };
    for (const auto& c : cases)
        for (const char* value : c.values) {
            const Environment env(c.name, value);
            // The value is quoted exactly as it was set, blanks included, so " 1" must appear as '
            // 1'. For "F9" the message starts with VZ_CAM3D_MODEL='F9' is not a simulated 3D
            // camera type.
            const std::string problem = std::string(c.name) + "='" + value + "' is not " + c.taken;
            const platform::Selection s = platform::read_selecting_variable(c.name);
            // A refused value selects nothing; it must not fall back to a default device or to the
            // nearest allowed number.
            EXPECT_EQ(s.value, std::nullopt) << c.name << "=" << value;
            EXPECT_EQ(s.problem, problem);
            EXPECT_EQ(platform::selecting_variables_problem(), problem);
        }
}

struct Parsed {
    int code;
    std::string out, err;
};

// Takes the arguments by value because it puts the program name in front and passes on writable
// pointers into the strings.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not grow or change after this loop;
    // that is why the program name is inserted first.
    for (auto& a : args)
        argv.push_back(a.data());
    // One slot for each argument and one for the program name, so there is room even if every
    // argument is an operand, and the array is not empty when there are none.
    std::vector<const char*> operands(argv.size());
    int count = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code =
        vz_parse_command_line(static_cast<int>(argv.size()), argv.data(), "prog", "Usage: prog\n",
                              nullptr, 0, 1, 0, operands.data(), &count);
    // Both captures have to be ended on each call, since googletest allows only one capture of a
    // stream at a time and the next parse starts new ones.
    std::string out = testing::internal::GetCapturedStdout();
    return {code, out, testing::internal::GetCapturedStderr()};
}

// A program started with a variable switched off by 0 goes on as without it, saying nothing.
TEST(SelectingVariables, ProgramsGoOnWithAVariableSwitchedOffByZero) {
    for (const char* name : Environment::kNames) {
        const Environment env(name, "0");
        const Parsed run = parse({});
        EXPECT_EQ(run.code, VZ_COMMAND_LINE_GO_ON) << name;
        EXPECT_EQ(run.err, "") << name;
        EXPECT_EQ(run.out, "") << name;
    }
}

TEST(SelectingVariables, ProgramsRefuseARefusedValueWithTwoAfterTheirOwnArguments) {
    // The refused value stays set for the whole test, so each run below shows which answer wins
    // over it.
    const Environment env("VZ_CAM3D_MODEL", "F9");
    const std::string problem = "VZ_CAM3D_MODEL='F9' is not a simulated 3D camera type (F2, F3, "
                                "F4, F5, F6 or F7; 0, empty or unset selects none)";
    Parsed run = parse({});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "prog: " + problem + "\n");
    EXPECT_EQ(run.out, "");
    // Help answers first; a wrong argument is named first.
    run = parse({"--help"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "Usage: prog\n");
    run = parse({"--bogus"});
    EXPECT_EQ(run.code, 2);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the complaint about the option must come first, and whatever follows it is left open.
    EXPECT_EQ(run.err.rfind("prog: unknown option \"--bogus\"\n", 0), 0u) << run.err;

    // A GUI program: before its toolkit starts and before it looks for a display.
    ::setenv("DISPLAY", ":99", 1);
    // Writable arrays, because argv is made of char pointers and a string literal cannot be used
    // as one.
    char name[] = "gui", help[] = "--help";
    char* plain[] = {name, nullptr};
    platform::GuiCommandLine line;
    line.program = "gui";
    line.usage = "Usage: gui\n";
    testing::internal::CaptureStderr();
    const auto code = platform::check_gui_command_line(1, plain, line);
    const std::string err = testing::internal::GetCapturedStderr();
    // Compared with a filled optional, so a check that returned no exit code at all would fail
    // here as well.
    EXPECT_EQ(code, std::optional<int>(2));
    EXPECT_EQ(err, "gui: " + problem + "\n");
    char* asking[] = {name, help, nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(platform::check_gui_command_line(2, asking, line), std::optional<int>(0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Usage: gui\n");
    ::unsetenv("DISPLAY");
}

} // namespace
