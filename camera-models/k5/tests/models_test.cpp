// Every plug-in of the family on its simulated camera: names, window limits and clocks of each
// model, and the rules of the reduced and colour variants.
#include "k5_test.h"

#include "model_testing/camtest.h"
#include "platform/temp_dir.h"

#include "model_testing/camtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace k5_testing;

// What one plug-in is expected to report. A new model needs only a row in kModels, since the
// fixture test and the camtest name check both walk that table.
struct Model {
    const char* stem;
    const char* name;
    const char* dialog;
    const char* dialog2; // null: none
    const char* resource;
    // x_max is not simply the columns the narrowest window leaves free: tesk_k5_g8 has 1312 - 544
    // = 768 of them, yet its Window.X.Max is 384.
    int32_t width_max, width_min, x_max;
    // Whole milliseconds, rounded down: 16,777,215 cycles last 279.6 ms at 60 MHz, so the row says
    // 279, and 1677.7 ms at 10 MHz, so it says 1677. Whole numbers of this size are exact in a
    // float, which lets the test compare with EXPECT_EQ.
    float time_max; // the 24-bit limit at the model's exposure clock
};

// The power-up clocks of the simulated cameras: 80 MHz for g9 and g8 (exposure clock 60 and
// 40 MHz), 50 MHz for g5 (25 MHz), 40 MHz for g3 (10 MHz).
const Model kModels[] = {
    {"tesk_k5_g9", "Tesk-K5-g9", "D_tesk_k5_g9", nullptr, "tesk_k5_g9_wdr.xrc", 1248, 480, 416,
     279.0f},
    {"tesk_k5u_g9", "Tesk-K5U-g9", "D_tesk_k5_g9", nullptr, "tesk_k5_g9_wdr.xrc", 1248, 480, 416,
     279.0f},
    {"tesk_k5ux_g9", "Tesk-K5UX-g9", "D_tesk_k5_g9", nullptr, "tesk_k5_g9_wdr.xrc", 1248, 480, 416,
     279.0f},
    {"tesk_k5_g8", "Tesk-K5-g8", "D_tesk_k5_g8", "D_tesk_k5_g8_V2", "tesk_k5_g8_wdr.xrc", 1312, 544,
     384, 419.0f},
    {"tesk_k5u_g8", "Tesk-K5U-g8", "D_tesk_k5u_g8", "D_tesk_k5_g8_V2", "tesk_k5_g8_wdr.xrc", 1312,
     544, 384, 419.0f},
    {"tesk_k5ux_g8", "Tesk-K5UX-g8", "D_tesk_k5u_g8", "D_tesk_k5_g8_V2", "tesk_k5_g8_wdr.xrc", 1312,
     544, 384, 419.0f},
    {"tesk_k5_g5", "Tesk-K5-g5", "D_tesk_k5_g5", "D_tesk_k5_g5_V2", "tesk_k5_g5_wdr.xrc", 1312, 416,
     448, 671.0f},
    {"tesk_k5u_g5", "Tesk-K5U-g5", "D_tesk_k5_g5", "D_tesk_k5_g5_V2", "tesk_k5_g5_wdr.xrc", 1312,
     416, 448, 671.0f},
    {"tesk_k5ux_g5", "Tesk-K5UX-g5", "D_tesk_k5_g5", "D_tesk_k5_g5_V2", "tesk_k5_g5_wdr.xrc", 1312,
     416, 448, 671.0f},
    {"tesk_k5_g3", "Tesk-K5-g3", "D_tesk_k5_g3", "D_tesk_k5_g3_V2", "tesk_k5_g3_wdr.xrc", 1312, 288,
     512, 1677.0f},
    {"tesk_k5u_g3", "Tesk-K5U-g3", "D_tesk_k5_g3", "D_tesk_k5_g3_V2", "tesk_k5_g3_wdr.xrc", 1312,
     288, 512, 1677.0f},
    {"tesk_k5ux_g3", "Tesk-K5UX-g3", "D_tesk_k5_g3", "D_tesk_k5_g3_V2", "tesk_k5_g3_wdr.xrc", 1312,
     288, 512, 1677.0f},
    {"tesk_k5q_g9", "Tesk-K5Q-g9", "D_tesk_k5q_g9", nullptr, "tesk_k5q_g9_wdr.xrc", 1248, 480, 416,
     279.0f},
    {"tesk_k5q_g8", "Tesk-K5Q-g8", "D_tesk_k5q_g8", nullptr, "tesk_k5q_g8_wdr.xrc", 1312, 544, 384,
     419.0f},
    {"kestov_k5_g3", "Kestov-K5-g3", "D_kestov_k5_g8", nullptr, "kestov_k5_g8_wdr.xrc", 1312, 288,
     512, 1677.0f},
    {"kestov_k5_g5", "Kestov-K5-g5", "D_kestov_k5_g8", nullptr, "kestov_k5_g8_wdr.xrc", 1312, 416,
     448, 671.0f},
    {"kestov_k5_g8", "Kestov-K5-g8", "D_kestov_k5_g8", nullptr, "kestov_k5_g8_wdr.xrc", 1312, 544,
     384, 419.0f},
};

// Has no SetUp that starts a camera, unlike the fixtures tied to one model; each test calls
// start(), or load() and open() when it must change a register in between.
class ModelsTest : public K5Test {};

// `args` is one command line, so a path in it has to carry its own quotes.
std::string camtest(const std::string& model, const std::string& args) {
    return model_testing::run_camtest(VZ_CAMTEST, model, args);
}

// One fixture serves the whole table, so TearDown is called by hand before each start. It
// therefore runs before the first model is loaded and once more from GoogleTest at the end, and
// has to bear both.
TEST_F(ModelsTest, EachModelOpensWithItsNamesLimitsAndClock) {
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.stem);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(start(m.stem));
        EXPECT_EQ(get_text("CameraName"), m.name);
        EXPECT_EQ(get_text("DLLName"), std::string(m.stem) + ".dll");
        EXPECT_EQ(get_text("XMLDialog"), m.dialog);
        EXPECT_EQ(get_text("XMLResource"), m.resource);
        if (m.dialog2) {
            EXPECT_EQ(get_text("XMLDialog2"), m.dialog2);
        } else {
            // A model without a second dialog lacks the property itself, and a name the tree does
            // not know parses to token 0.
            EXPECT_EQ(api.vzProperty_ParseName(0, "XMLDialog2"), 0u);
        }
        EXPECT_EQ(get_int("Window.W.Max"), m.width_max);
        EXPECT_EQ(get_int("Window.W.Min"), m.width_min);
        EXPECT_EQ(get_int("Window.X.Max"), m.x_max);
        EXPECT_EQ(get_float("ExposureTime.Max"), m.time_max);
    }
}

TEST(ModelsThroughCamtest, EachPrintsItsNames) {
    for (const Model& m : kModels)
        model_testing::expect_camtest_names(VZ_CAMTEST, m.stem, m.name, m.dialog, m.resource);
}

// Save, read and save again must give identical files. The second file name contains a space, so
// the quoting of paths on the command line is exercised too.
TEST(ModelsThroughCamtest, SavedTableFilesReadBack) {
    platform::testing::TempDir dir;
    for (const char* model : {"tesk_k5_g9", "tesk_k5q_g8"}) {
        SCOPED_TRACE(model);
        for (const char* table : {"MROI", "LUT"}) {
            const std::string file = dir / (std::string(model) + table + ".txt");
            const std::string again = dir / (std::string(model) + table + " again.txt");
            // Completed below to, for example, 0 MROI.FileSave1 '<path>', where 0 is the port.
            const std::string prefix = std::string("0 ") + table + ".File";
            camtest(model, prefix + "Save1 '" + file + "'");
            const std::string read = camtest(model, prefix + "Read1 '" + file + "'");
            EXPECT_EQ(read.find("Error"), std::string::npos) << read;
            camtest(model, prefix + "Save1 '" + again + "'");
            // file_bytes returns an empty string for a file that does not exist, so without this
            // check two saves that wrote nothing would compare as equal.
            EXPECT_FALSE(file_bytes(file).empty());
            EXPECT_EQ(file_bytes(file), file_bytes(again));
        }
        // The power-up region table of the simulated camera: the end of the list only.
        const std::string saved = file_bytes(dir / (std::string(model) + "MROI.txt"));
        // Y = 1081 is the last of 1082 rows and marks the end of the list. Because it must follow
        // the header directly, a region saved before it would fail the check.
        EXPECT_TRUE(saved.ends_with("comment\n#\n#Y\tH\n1081\t1\n")) << saved;
    }
}

TEST_F(ModelsTest, TheSecondDialogOfTeskK5G3FollowsTheFpga) {
    // The two revisions lie on either side of the switch: 1.13 still names the first dialog, 1.14
    // the V2 one. XMLDialog2 exists in both cases; only its text changes.
    for (const auto& [major, minor, dialog] :
         {std::tuple{1, 13, "D_tesk_k5_g3"}, std::tuple{1, 14, "D_tesk_k5_g3_V2"}}) {
        TearDown();
        CameraSetup s;
        s.fpga_major = major;
        s.fpga_minor = minor;
        ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g3", s));
        EXPECT_EQ(get_text("XMLDialog2"), dialog);
    }
}

TEST_F(ModelsTest, AnExposureClockOfZeroFailsTheOpen) {
    // start() asserts that the open succeeds, so this test loads the model and opens the port
    // itself to see the error code.
    ASSERT_NO_FATAL_FAILURE(load("tesk_k5_g3"));
    // The division is in integers: 3 / 4 gives 0, where the power-up clock of 40 MHz gives 10 MHz.
    camera->poke(0x1010, le(3, 4)); // a quarter of 3 Hz is no clock
    EXPECT_EQ(api.vzDeviceOpen(0), -994);
}

// The inactive flags of every property of the tree below `parent`.
void flags_of(const model_testing::PluginApi& api, PropertyToken parent, const std::string& path,
              std::vector<std::pair<std::string, bool>>* out) {
    // Selecting with the parent as its own predecessor yields the first child, selecting with a
    // child yields the next sibling, and token 0 ends the row. Parent 0 stands for the root.
    for (PropertyToken t = api.vzProperty_Select(0, parent, parent); t;
         t = api.vzProperty_Select(0, parent, t)) {
        const std::string name = path + api.vzProperty_GetName(0, t);
        // Entries are appended, each parent before its children, and `out` is not cleared; a
        // caller that reuses a list must empty it first.
        out->emplace_back(name, (api.vzProperty_GetFlags(0, t) & VZ_FLAG_INACTIVE) != 0);
        flags_of(api, t, name + ".", out);
    }
}

// Names whose flag differs, in either direction. Entries are paired by position, so both lists
// must come from the same tree.
std::set<std::string> changed(const std::vector<std::pair<std::string, bool>>& a,
                              const std::vector<std::pair<std::string, bool>>& b) {
    std::set<std::string> out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            out.insert(a[i].first);
    return out;
}

TEST_F(ModelsTest, KestovRulesMoveOnlyTriggerInvertAndTheCorrectionCommands) {
    ASSERT_NO_FATAL_FAILURE(start("kestov_k5_g8"));
    std::vector<std::pair<std::string, bool>> before, after;
    flags_of(api, 0, "", &before);
    EXPECT_TRUE(inactive("Trigger.Invert"));
    EXPECT_EQ(set_mode("Trigger.Source", 1), 6);
    EXPECT_EQ(set_bool("Trigger.Interleave", 1), 6);
    EXPECT_EQ(set_float("ExposureTime", 2.0f), 6);
    EXPECT_EQ(set_int("Window.W", 600), 6);
    // Four settings were changed, but only the trigger source may show: interleave, exposure time
    // and window width must leave the flags of this model alone.
    flags_of(api, 0, "", &after);
    EXPECT_EQ(changed(before, after), std::set<std::string>{"Trigger.Invert"});
    // The reduced validation window: 60 < average < 100.
    camera->set_register_le(0x84, 80, 2);
    // The state reached so far becomes the new baseline, so the change of Trigger.Invert is not
    // counted again.
    before = after;
    EXPECT_EQ(command("Correction.ValidationBlack"), 6);
    // Without this the new flags would land behind the old ones, and changed() would compare the
    // old list with itself and find nothing.
    after.clear();
    flags_of(api, 0, "", &after);
    EXPECT_EQ(changed(before, after), std::set<std::string>{"Correction.SetBlackRef"});
}

TEST_F(ModelsTest, KestovExposureKeepsToItsRegisters) {
    ASSERT_NO_FATAL_FAILURE(start("kestov_k5_g8"));
    EXPECT_EQ(set_float("ExposureTime", 1.0f), 6); // 40,000 cycles at 40 MHz
    const auto w = writes(traffic());
    // The whole list is compared, so a write to any further register, such as a frame time, would
    // fail here.
    EXPECT_EQ(w, (std::vector<Transfer>{W(0x4C, {0}), W(0x21, le(40000, 3)), W(0x4C, {1})}));
    // 1312 x 1082 at 2 taps, line pause 8, preload 10, read delay 5, reset 3000, revision 2.3:
    // 721,480 read-out cycles; 40 MHz / 761,480 cycles.
    StatusCode status = 0;
    // A row takes 1312 / 2 + 8 = 664 cycles, 1082 rows take 718,448, and 8 + 10 + 5 + 3000 + 9
    // more make 721,480. The exposure's 40,000 cycles come on top, and 40,000,000 / 761,480 =
    // 52.529 is shown with two decimals.
    EXPECT_EQ(get_text("FrameRate", &status), "52.53");
    EXPECT_EQ(status, 7);
}

TEST_F(ModelsTest, ColourModelsReadNoDecimation) {
    // The row step register is not read: the read-out height is the window's.
    ASSERT_NO_FATAL_FAILURE(load("tesk_k5q_g8"));
    // Set before the open, so a plug-in that read it would count (10 - 1) / 3 + 1 = 4 rows below
    // instead of 10.
    camera->poke(0x1F, {3});
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(api.vzProperty_ParseName(0, "Decimation.Y"), 0u);
    EXPECT_EQ(set_int("Window.H", 10), 6);
    EXPECT_EQ(get_int("Window.HInterface"), 10);
    for (const auto& t : traffic())
        EXPECT_NE(t.address, 0x1F);
}

} // namespace
