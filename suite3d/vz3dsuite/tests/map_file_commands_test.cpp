// The file commands on the suite's maps through scripted prompts: opening maps and bundles
// (factors, enabling, windows), saving bundles, maps, frames, peak positions and pictures, the
// default extensions, refused and failed saves with their error boxes, and the current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <unistd.h>

#include <wx/filefn.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "orv3d/client/range_map.h"
#include "suite3d_test/scripted_prompts.h"
#include "vz3dsuite/map_file_commands.h"

namespace {

namespace fs = std::filesystem;
namespace mf = vz3dsuite::mapfiles;
using mf::BundleEntry;

// Builds rows of four values that run base, base + 1, base + 2, base + 3, the same in each row:
// MakeMap(2, 10.0f) holds 10, 11, 12, 13 twice. With rows = 0 the map is still made with room for
// one row, but no profile is taken from it, so it counts as empty.
orv3d::RangeMap MakeMap(int rows, float base) {
    orv3d::RangeMap map(4, rows > 0 ? rows : 1);
    for (int r = 0; r < rows; ++r) {
        auto p = map.get_new_profile();
        for (int i = 0; i < 4; ++i)
            p.values()[i] = base + static_cast<float>(i);
    }
    return map;
}

// Reads in binary mode so that "\r\n" reaches the comparison untouched. A file that can't be
// opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stands in for the main window and records what the commands ask of it: how often the frame
// saving was enabled, and which windows were shown, in call order.
class Host : public vz3dsuite::MapFileHost {
public:
    wxWindow* DialogParent() override { return nullptr; }
    void EnableSaveFrameCommands() override { ++enabled; }
    void ShowMapWindows(BundleEntry entry) override { shown.push_back(entry); }
    int enabled = 0;
    std::vector<BundleEntry> shown;
};

class MapFileCommandsTest : public testing::Test {
protected:
    // Gives the commands addresses of the fixture's own pointers and factors, not of the maps
    // themselves. A test can therefore replace a map after SetUp and the commands work on the new
    // one, and what they load shows up in the fixture.
    void SetUp() override {
        // The picture tests write and read PNG and BMP, which wxImage can do only once the
        // handlers are registered.
        wxInitAllImageHandlers();
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folder.
        folder = fs::temp_directory_path() /
                 ("vz3dsuite-commands-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "sub");
        // Kept because a save moves the process's current folder, which would otherwise carry over
        // into the next test.
        start = fs::current_path();
        // These maps have no profile yet, so a test that needs content fills the map itself.
        for (auto& m : maps)
            m = std::make_unique<orv3d::RangeMap>(1, 1);
        // The widths differ, 8 against 16, so that a saved file tells which of the two frames it
        // came from.
        liveFrame = std::make_unique<orv3d::Frame>(8, 4, 1, ORV3D_DATATYPE_UINT8);
        liveFrame1 = std::make_unique<orv3d::Frame>(16, 4, 1, ORV3D_DATATYPE_UINT8);
        vz3dsuite::SuiteMaps data;
        for (int i = 0; i < 6; ++i)
            data.maps[i] = &maps[i];
        data.liveFrame = &liveFrame;
        data.liveFrame1 = &liveFrame1;
        data.profile0 = &profile0;
        data.factorG = &g;
        data.factorU = &u;
        data.factorV = &v;
        data.newData0 = &newData0;
        commands = std::make_unique<vz3dsuite::MapFileCommands>(data, host);
    }
    // Leaves the folder before deleting it, since a save may have made its "sub" folder the
    // current one.
    void TearDown() override {
        fs::current_path(start);
        fs::remove_all(folder);
    }
    std::string File(const std::string& name) const { return (folder / name).string(); }
    // The error boxes shown, by caption.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        // The list also holds file dialogs and other questions; the icon bit in the style picks
        // out the error boxes. It grows through a test, so a later check sees the earlier errors
        // too.
        for (const auto& p : prompts.asked)
            if (p.kind == "MessageBox" && (p.style & wxICON_ERROR))
                out.push_back(p.caption);
        return out;
    }

    fs::path folder, start;
    suite3d_test::ScriptedPrompts prompts;
    Host host;
    std::unique_ptr<orv3d::RangeMap> maps[6];
    std::unique_ptr<orv3d::Frame> liveFrame, liveFrame1;
    std::vector<float> profile0;
    // Three different values, none of them 1, so that a reset to 1 and a factor left alone can be
    // told apart.
    float g = 2.0f, u = 3.0f, v = 4.0f;
    bool newData0 = false;
    // Declared last and so destroyed first, while the maps, frames, factors and host handed to it
    // still exist.
    std::unique_ptr<vz3dsuite::MapFileCommands> commands;
};

// A round trip: the name "sub/scan" becomes "sub/scan.apm", and the save makes "sub" the current
// folder. Opening the bundle then has to bring back three maps, set the factors from 2, 3, 4 to 1
// and flag new data.
TEST_F(MapFileCommandsTest, BundleSavedUnderADefaultExtensionAndOpenedAgain) {
    *maps[0] = MakeMap(2, 10.0f);
    *maps[1] = MakeMap(2, 20.0f);
    *maps[2] = MakeMap(2, 30.0f);
    *maps[3] = MakeMap(3, 99.0f); // peak 1: never in a bundle
    prompts.files = {File("sub/scan")};
    commands->SaveBundle();
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(fs::current_path(), folder / "sub");
    ASSERT_TRUE(fs::exists(File("sub/scan.apm")));

    // Emptied first, so the values checked below can have come only from the bundle.
    for (auto& m : maps)
        m = std::make_unique<orv3d::RangeMap>(1, 1);
    prompts.files = {File("sub/scan.apm")};
    commands->OpenBundle();
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(maps[0]->get_profile(0).values()[0], 10.0f);
    EXPECT_EQ(maps[1]->get_profile(0).values()[0], 20.0f);
    EXPECT_EQ(maps[2]->get_profile(1).values()[0], 30.0f);
    // The peak 1 map had three rows when the bundle was saved and is still empty after opening it.
    EXPECT_EQ(maps[3]->count_profiles(), 0);
    EXPECT_EQ((std::vector<float>{g, u, v}), (std::vector<float>{1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(newData0);
    EXPECT_EQ(host.enabled, 1);
    EXPECT_EQ(host.shown, (std::vector<BundleEntry>{BundleEntry::range, BundleEntry::width,
                                                    BundleEntry::quality}));
}

// One map with rows is enough for a bundle. With no rows in the three maps the save ends in an
// error box and writes no file.
TEST_F(MapFileCommandsTest, BundleOfOneMapAndNoneRefused) {
    *maps[0] = MakeMap(1, 1.0f); // as after opening a single range map
    prompts.files = {File("one.apm"), File("none.apm")};
    commands->SaveBundle();
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(fs::exists(File("one.apm")));

    *maps[0] = MakeMap(0, 0.0f);
    commands->SaveBundle();
    // Exactly one error in total, so it belongs to the second save.
    EXPECT_EQ(Errors(), std::vector<std::string>{"Error Saving File"});
    EXPECT_FALSE(fs::exists(File("none.apm")));
}

// An archive without entries is not an error: three windows open as usual, but as no map arrived
// the factors stay 2, 3, 4 and no new data is flagged.
TEST_F(MapFileCommandsTest, AnEmptyArchiveOpensTheWindowsWithTheOldMaps) {
    {
        // The inner scope closes the file, so the archive is complete on disk before it is opened.
        wxFileOutputStream file(File("empty.apm"));
        wxZipOutputStream zip(file);
        zip.Close();
    }
    prompts.files = {File("empty.apm")};
    commands->OpenBundle();
    EXPECT_EQ((std::vector<float>{g, u, v}), (std::vector<float>{2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(host.shown.size(), 3u);
    EXPECT_FALSE(newData0);
}

// Only the range map touches the shared state: opening a width map leaves the factors and the
// frame commands alone, while a range map sets g from 2 to 1 and enables saving once.
TEST_F(MapFileCommandsTest, OpeningOneMap) {
    MakeMap(2, 5.0f).save_to_file(File("r.arm").c_str());
    prompts.files = {File("r.arm"), File("r.arm")};
    commands->OpenMap(BundleEntry::width);
    EXPECT_EQ(maps[1]->count_profiles(), 2);
    EXPECT_EQ(g, 2.0f);
    EXPECT_EQ(host.enabled, 0);
    commands->OpenMap(BundleEntry::range);
    EXPECT_EQ(maps[0]->count_profiles(), 2);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(host.enabled, 1);
    EXPECT_EQ(host.shown, (std::vector<BundleEntry>{BundleEntry::width, BundleEntry::range}));

    // A file that is not a map gives an error box and opens no window, so the count of shown
    // windows stays at 2.
    std::ofstream(File("bad.arm")) << "no map";
    prompts.files = {File("bad.arm")};
    commands->OpenMap(BundleEntry::quality);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Error Loading Range Map"});
    EXPECT_EQ(host.shown.size(), 2u);
}

// Kind 4 is the width map of peak 1, so "w" is saved as "w.awm". Kind 9 matches no map, and the
// command ends without a file and without an error box.
TEST_F(MapFileCommandsTest, SaveMapByKind) {
    *maps[4] = MakeMap(3, 7.0f);
    prompts.files = {File("w"), File("x")};
    commands->SaveMap(4);
    // The file dialog alone: a save that works shows no message box.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(orv3d::RangeMap(File("w.awm").c_str()).count_profiles(), 3);
    commands->SaveMap(9); // asked, nothing written
    EXPECT_FALSE(fs::exists(File("x")));
    EXPECT_TRUE(Errors().empty());
}

// A map that holds no profile yet (as the program starts) is said to be empty, by the map's
// name, and no file is written: not an allocation failure of the library.
TEST_F(MapFileCommandsTest, AnEmptyMapIsToldEmptyAndWritesNothing) {
    const struct {
        int32_t kind;
        bool picture;
        const char* name;
    } cases[] = {{0, false, "Range Map"}, {4, false, "Width Map Peak1"}, {2, true, "Quality Map"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The prompts add up over the loop, so they are cleared to let the checks below count from
        // zero for this case.
        prompts.asked.clear();
        prompts.files = {File("empty")};
        if (c.picture)
            commands->SaveMapImage(c.kind);
        else
            commands->SaveMap(c.kind);
        // First the file dialog, then the error box.
        ASSERT_EQ(prompts.asked.size(), 2u);
        EXPECT_EQ(prompts.asked[1].caption, "Error Saving File");
        EXPECT_EQ(prompts.asked[1].message, std::string("The ") + c.name +
                                                " holds no profiles yet: there is nothing to "
                                                "save. Grab or open a map first.");
        // The test looks for any file instead of one name, because the extension is added to
        // "empty" on the way. "sub" is the one entry the folder may hold.
        EXPECT_TRUE(fs::is_empty(folder / "sub"));
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
}

// The answers run Yes, No, Cancel: Yes saves the 16 wide frame, No the 8 wide one, and Cancel
// writes nothing. The first name has no extension and gets ".png".
TEST_F(MapFileCommandsTest, SaveFrameAsksWhichFrame) {
    prompts.files = {File("a"), File("b.png"), File("c.png")};
    prompts.buttons = {wxYES, wxNO, wxCANCEL};
    commands->SaveFrame();
    commands->SaveFrame();
    commands->SaveFrame();
    EXPECT_EQ(orv3d::Frame(File("a.png").c_str()).get_width(), 16);
    EXPECT_EQ(orv3d::Frame(File("b.png").c_str()).get_width(), 8);
    EXPECT_FALSE(fs::exists(File("c.png")));
}

// The second path lies in a folder that doesn't exist, so that save fails and has to end in an
// error box.
TEST_F(MapFileCommandsTest, PeakPositionsAndTheirFailure) {
    profile0 = {512.25f, 0.0f, 1000000.0f};
    prompts.files = {File("peaks"), File("gone/peaks.txt")};
    commands->SavePeakPositions();
    EXPECT_EQ(ReadAll(File("peaks.txt")), "512.25\r\n0\r\n1e+06\r\n");
    commands->SavePeakPositions();
    EXPECT_EQ(Errors(), std::vector<std::string>{"Error Saving File"});
}

// The extension decides the picture format, and its case counts: "view" becomes "view.png", while
// "view.JPG" is refused with an error box and no file.
TEST_F(MapFileCommandsTest, PicturesAreRealImagesOrRefused) {
    wxImage picture(8, 6);
    picture.SetRGB(wxRect(0, 0, 8, 6), 200, 30, 10);
    prompts.files = {File("view"), File("view.JPG"), File("map")};
    commands->Save3DImage(picture);
    wxImage back(File("view.png"), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(back.IsOk());
    EXPECT_EQ(back.GetRed(3, 3), 200);
    commands->Save3DImage(picture);
    EXPECT_FALSE(fs::exists(File("view.JPG")));
    EXPECT_EQ(Errors(), std::vector<std::string>{"Error Saving File"});

    *maps[0] = MakeMap(2, 100.0f);
    // Each map value becomes one pixel: four values a row make a width of 4, and column 1 of the
    // first row holds 100 + 1, read back as red 101.
    commands->SaveMapImage(0);
    wxImage bmp(File("map.bmp"), wxBITMAP_TYPE_BMP);
    ASSERT_TRUE(bmp.IsOk());
    EXPECT_EQ(bmp.GetWidth(), 4);
    EXPECT_EQ(bmp.GetRed(1, 0), 101);
    // Still the one error from "view.JPG"; saving the map picture added none.
    EXPECT_EQ(Errors().size(), 1u);
}

} // namespace
