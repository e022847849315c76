// The four shared libraries as a customer program sees them: loaded by path, the seven exports
// and nothing else, the same rules over every back end, and the runtime-5 board going with the
// library.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bitflow_sim.h"
#include "platform/clock.h"
#include "platform/corvlib5_sim.h"
#include "platform/dynload.h"
#include "platform/multicam_sim.h"
#include "platform/sapera_sim.h"
#include "platform/temp_dir.h"
#include "vzfg/vzFg.h"
#include "vzfg_functions.h"

namespace {

using Calls = vzfg::Functions;

// One row per back end, and each test of the suite runs once for each row. The two functions reach
// the simulator directly rather than through the library's exports, so the tests can make frames
// and count what is open independently of the handles. That works only while the loaded library
// and this program share one simulator state.
struct Family {
    const char* name;
    const char* library;
    const char* file;    // the configuration file's name
    const char* content; // and its text
    std::function<void(uint64_t)> trigger;
    std::function<int()> open_objects; // boards, channels or acquisitions still open
};

const Family kFamilies[] = {
    {"bitflow", VZFG_BITFLOW_LIBRARY, "board.txt", "NumBuffers = 8\nErrorMode = Ignore\n",
     [](uint64_t n) { bitflow::sim::Control().trigger(n); },
     [] { return bitflow::sim::Inspect().open_boards; }},
    {"euresys", VZFG_EURESYS_LIBRARY, "line.cam", "; camera\n",
     [](uint64_t n) { multicam::sim::Control().trigger(n); },
     [] { return multicam::sim::OpenCount() + multicam::sim::ChannelCount(); }},
    {"dalsa", VZFG_DALSA_LIBRARY, "cam.ccf", "[General]\n",
     [](uint64_t n) { sapera::sim::Control().trigger(n); },
     [] { return sapera::sim::LiveAcquisitions() + sapera::sim::ReservedBuffers(); }},
    {"halvrt5", VZFG_HALVRT5_LIBRARY, "card.mcf", "[Port 0]\n",
     [](uint64_t n) { corvlib5::sim::Trigger(0, 0, n); },
     [] { return corvlib5::sim::Inspect().live_allocations; }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Family. Without it a failure message would show the row as raw bytes.
void PrintTo(const Family& family, std::ostream* out) {
    *out << family.name;
}

// Runs a shell command and collects its standard output. The exit status is dropped and a pipe
// that can't be opened gives an empty string, so a tool that is not there shows up as a failed
// comparison in the caller.
std::string Output(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return out;
    std::array<char, 256> buffer{};
    // A read takes at most 255 characters, so a longer line arrives in pieces that are joined
    // again here.
    while (std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr)
        out += buffer.data();
    return out;
}

class Library : public testing::TestWithParam<Family> {
protected:
    // Simulator state is shared by the whole process and outlives a test, so it is cleared before
    // the library is loaded and can touch it.
    void SetUp() override {
        bitflow::sim::Reset();
        multicam::sim::Reset();
        sapera::sim::Reset();
        corvlib5::sim::Reset();
        lib = platform::dynload::Library(GetParam().library);
        ASSERT_TRUE(lib.is_loaded()) << platform::dynload::last_error();
    }
    platform::testing::TempDir dir{"vzfg-library"};
    // Declared after the folder and therefore destroyed before it.
    platform::dynload::Library lib;
};

} // namespace

TEST_P(Library, ExportsTheSevenFunctionsAndNeedsNoAcquire) {
    const std::string path = GetParam().library;
    std::istringstream symbols(Output(std::string(VZFG_NM) + " -D --defined-only " + path));
    std::set<std::string> names;
    std::string address, type, name;
    // Each under the library's own version. The GNU linker also lists the version's definition
    // as an absolute symbol of its name, lld does not: that one is left out.
    std::string tag = "VZFG_" + std::string(GetParam().name) + "_1";
    // For the bitflow row this makes VZFG_BITFLOW_1. The cast matters because toupper is undefined
    // for negative char values.
    for (char& c : tag)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Reading in threes relies on --defined-only: an undefined symbol has no address column and
    // would shift the fields that follow.
    while (symbols >> address >> type >> name)
        if (!(type == "A" && name == tag))
            names.insert(name);
    std::set<std::string> expected;
    for (const char* function : {"vzFg_GetImage", "vzFg_InitFG", "vzFg_ReleaseFG", "vzFg_SetSize",
                                 "vzFg_StartGrab", "vzFg_StopGrab", "vzFg_Wait"})
        expected.insert(std::string(function) + "@@" + tag);
    // Comparing whole sets fails on an additional export as well as on an absent one.
    EXPECT_EQ(names, expected);
    const std::string dynamic = Output(std::string(VZFG_READELF) + " -d " + path);
    // With this flag the library resolves its own symbols within itself first, which matters as
    // all four export the same function names.
    EXPECT_NE(dynamic.find("SYMBOLIC"), std::string::npos);
    EXPECT_EQ(dynamic.find("libacquire"), std::string::npos);
    EXPECT_TRUE(Calls(lib).complete());
}

TEST_P(Library, NullHandlesAndAHeadlessDialog) {
    const Calls fg(lib);
    // The size starts at a nonzero value so that the zero expected below proves the failed call
    // wrote it.
    int32_t w = 64, h = 4, size = 9;
    EXPECT_EQ(fg.set_size(nullptr, &w, &h), VZFG_FAILURE);
    EXPECT_EQ(fg.start(nullptr), VZFG_FAILURE);
    EXPECT_EQ(fg.stop(nullptr), VZFG_FAILURE);
    EXPECT_EQ(fg.wait(nullptr, 0), VZFG_FAILURE);
    EXPECT_EQ(fg.get(nullptr, nullptr, &size), nullptr);
    EXPECT_EQ(size, 0);
    fg.release(nullptr);
    EXPECT_EQ(fg.init(nullptr), nullptr); // an empty path opens the dialog; headless it cancels
    EXPECT_EQ(fg.init(""), nullptr);
    EXPECT_EQ(GetParam().open_objects(), 0);
}

TEST_P(Library, GrabsImagesInEitherForm) {
    platform::clock::VirtualClockScope clock;
    const Family& f = GetParam();
    const Calls fg(lib);
    const std::string file = dir / f.file;
    std::ofstream(file) << f.content;
    vzFgHandle g = fg.init(file.c_str());
    ASSERT_NE(g, nullptr);
    int32_t w = 128, h = 4;
    ASSERT_EQ(fg.set_size(g, &w, &h), VZFG_OK);
    ASSERT_EQ(fg.start(g), VZFG_OK);
    // Exactly one frame is made before each wait, so the first byte, 0 and then 1, shows that the
    // images come in order with none skipped or repeated.
    f.trigger(1);
    int32_t size = 0;
    ASSERT_EQ(fg.wait(g, 1000), VZFG_OK);
    auto* first = static_cast<uint8_t*>(fg.get(g, nullptr, &size));
    ASSERT_NE(first, nullptr);
    // At least 128 * 4 = 512 bytes; a back end may report a larger buffer.
    EXPECT_GE(size, w * h);
    EXPECT_EQ(first[0], 0);
    f.trigger(1);
    // Sized from the first image, since this time the call fills the caller's memory and returns
    // that same pointer instead of one of its own.
    std::vector<uint8_t> copy(static_cast<size_t>(size));
    ASSERT_EQ(fg.wait(g, 1000), VZFG_OK);
    EXPECT_EQ(fg.get(g, copy.data(), &size), copy.data());
    EXPECT_EQ(copy[0], 1);
    EXPECT_EQ(fg.stop(g), VZFG_OK);
    fg.release(g);
    EXPECT_EQ(f.open_objects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, Library, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.name);
                         });

TEST(Halvrt5Library, TheBoardIsReleasedWhenTheLibraryIsUnloaded) {
    corvlib5::sim::Reset();
    platform::testing::TempDir dir("vzfg-unload");
    const std::string mcf = dir / "card.mcf";
    std::ofstream(mcf) << "[Port 0]\n";
    // Taken as a baseline, so the checks below count only what this library opens.
    const int before = corvlib5::sim::Inspect().open_cards;
    {
        platform::dynload::Library lib(VZFG_HALVRT5_LIBRARY);
        ASSERT_TRUE(lib.is_loaded());
        const Calls fg(lib);
        vzFgHandle g = fg.init(mcf.c_str());
        ASSERT_NE(g, nullptr);
        fg.release(g);
        EXPECT_EQ(corvlib5::sim::Inspect().open_cards, before + 1); // stays open with the library
        // A second handle on the same file, with a suffix, must reuse the card that stayed open:
        // the count remains at before + 1.
        vzFgHandle again = fg.init((mcf + "|1").c_str());
        ASSERT_NE(again, nullptr);
        fg.release(again);
        EXPECT_EQ(corvlib5::sim::Inspect().open_cards, before + 1);
    }
    // The closing brace above has unloaded the library, and only that gives the card back.
    EXPECT_EQ(corvlib5::sim::Inspect().open_cards, before);
}
