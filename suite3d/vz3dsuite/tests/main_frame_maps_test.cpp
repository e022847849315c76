// The main frame with its map windows: cascaded opening and raising, a bundle opened into the
// four peak-0 windows and saved again from a map window, save requests that outlive their
// window, the 3D picture saved as a real image, factors coming back from a 3D window, the
// histogram fed by the live image, and opening an image with peak information.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/imagtiff.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "../src/plane_access.h"
#include "conversion_threads.h"
#include "double_fixture.h"
#include "orv3d/client/frame.h"
#include "orv3d/client/range_map.h"
#include "vz3dsuite/float_setting.h"
#include "vz3dsuite/histogram_frame.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/map_files.h"
#include "vz3dsuite/range_map_2d_frame.h"
#include "vz3dsuite/range_map_2d_view.h"
#include "vz3dsuite/range_map_3d_frame.h"
#include "vz3dsuite/range_map_3d_view.h"
#include "vz3dsuite/secondary_placement.h"
#include "vz3dsuite/user_config.h"
#include "vz3dsuite/window_geometry.h"

namespace {

namespace fs = std::filesystem;
namespace mf = vz3dsuite::mapfiles;
using vz3dsuite::MainFrame;
using vz3dsuite::RangeMap2DFrame;
using vz3dsuite::RangeMap3DFrame;

orv3d::RangeMap MakeMap(int rows, float base) {
    orv3d::RangeMap map(6, rows);
    for (int r = 0; r < rows; ++r) {
        auto p = map.get_new_profile();
        for (int i = 0; i < 6; ++i)
            p.values()[i] = base + static_cast<float>(i + r);
    }
    return map;
}

std::vector<std::string> EntryNames(const std::string& path) {
    wxFileInputStream file(wxString::FromUTF8(path.c_str()));
    wxZipInputStream zip(file);
    std::vector<std::string> names;
    while (std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()})
        names.push_back(entry->GetName().ToStdString());
    return names;
}

// Counts the error messages logged through the toolkit (the program shows them in a box).
class ErrorCount : public wxLog {
public:
    int errors = 0;

protected:
    void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override {
        errors += level <= wxLOG_Error ? 1 : 0;
    }
};

class MainFrameMapsTest : public suite3d_test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
        folder = home.path / "files";
        fs::create_directories(folder);
        start = fs::current_path();
        frame = new MainFrame();
        frame->Show();
    }
    void TearDown() override {
        fs::current_path(start);
        DialogTest::TearDown();
        // No conversion thread of the windows' map views outlives the test.
        EXPECT_TRUE(suite3d_test::ConversionThreadsEnded());
    }
    void Command(wxWindow* target, int id) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(target);
        target->ProcessWindowEvent(e);
    }
    template <class W>
    W* Window(int id) {
        return dynamic_cast<W*>(frame->SecondaryWindow(id));
    }
    std::string File(const std::string& name) const { return (folder / name).string(); }
    static void RunQueued() {
        wxTheApp->ProcessIdle();
        wxTheApp->ProcessPendingEvents();
    }

    fs::path folder, start;
    MainFrame* frame = nullptr;
};

// A map window with no place kept, or one kept over the main frame's menu and tool bars, opens
// where it leaves those bars free; it floats on the main frame.
TEST_F(MainFrameMapsTest, MapWindowsLeaveTheMainFramesBarsFree) {
    wxConfigBase& config = vz3dsuite::UserConfig();
    config.DeleteGroup("/Windows/RangeMap2D");
    config.Write("/Windows/RangeMap3D/x", 0);
    config.Write("/Windows/RangeMap3D/y", 0);
    vz3dsuite::OwnerPlace owner;
    owner.frame = frame->GetScreenRect();
    owner.clientTop = frame->ClientToScreen(wxPoint(0, 0)).y;
    ASSERT_GT(owner.clientTop, owner.frame.GetTop()) << "the main frame has bars";
    for (int id : {6013, 6014, 6012}) {
        SCOPED_TRACE(id);
        Command(frame, id);
        auto* window = dynamic_cast<wxTopLevelWindow*>(frame->SecondaryWindow(id));
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(vz3dsuite::CoversOwnerBars(owner, window->GetScreenRect()));
        EXPECT_TRUE(window->HasFlag(wxFRAME_FLOAT_ON_PARENT));
    }
}

// The rule by hand: beside the main frame where the screen has room (right first), else over it
// just below its bars at its right edge, always within the screen.
TEST(SecondaryPlacement, BesideWhereThereIsRoomElseBelowTheBars) {
    const wxRect screen(0, 0, 1280, 1024);
    const struct {
        wxRect frame;
        int clientTop;
        wxPoint place;
    } cases[] = {
        {{0, 0, 600, 500}, 70, {600, 0}},       // room on the right
        {{0, 0, 1280, 1000}, 70, {640, 70}},    // the whole screen: below the bars
        {{-50, 10, 1453, 900}, 80, {640, 80}},  // wider than the screen
        {{0, 600, 1280, 424}, 670, {640, 120}}, // no room below the bars: above the frame
    };
    for (const auto& c : cases) {
        const vz3dsuite::OwnerPlace owner{c.frame, c.clientTop, screen};
        const wxPoint at = vz3dsuite::SecondaryWindowPlace(owner, wxSize(640, 480));
        EXPECT_EQ(at, c.place) << c.frame.x << "," << c.frame.y;
    }
    // Room on the left only.
    const vz3dsuite::OwnerPlace right{{700, 100, 580, 500}, 170, screen};
    EXPECT_EQ(vz3dsuite::SecondaryWindowPlace(right, wxSize(640, 480)), wxPoint(60, 100));
    // Another window where the rule would put it: the place clear of it, and where the screen
    // has none, the one that leaves its title and menu bars free and hides the least of it.
    const vz3dsuite::OwnerPlace full{{0, 0, 1280, 1000}, 70, screen};
    const wxRect histogram(960, 70, 320, 240);
    EXPECT_EQ(vz3dsuite::SecondaryWindowPlace(full, wxSize(640, 480), {histogram}),
              wxPoint(640, 310))
        << "at the main frame's right edge, below the histogram";
    const wxRect map(640, 70, 640, 480);
    const wxPoint aside = vz3dsuite::SecondaryWindowPlace(full, wxSize(640, 480), {map});
    EXPECT_EQ(aside, wxPoint(0, 70)) << "left of it, at the top, clear of it";
    const wxRect left(0, 70, 640, 480);
    const wxPoint crowded = vz3dsuite::SecondaryWindowPlace(full, wxSize(640, 480), {left, map});
    const wxRect crowdedPlace(crowded, wxSize(640, 480));
    for (const wxRect& other : {left, map})
        EXPECT_FALSE(crowdedPlace.Intersects(
            wxRect(other.x, other.y, other.width, vz3dsuite::kWindowHeadHeight)));
    EXPECT_FALSE(vz3dsuite::CoversOwnerBars(full, crowdedPlace));
    EXPECT_TRUE(screen.Contains(crowdedPlace));
    // A kept place fits where it is whole on the screen and clear of the bars and of the
    // others' title and menu bars (over the rest of them it may lie).
    EXPECT_FALSE(vz3dsuite::PlaceFits(full, wxRect(10, 100, 640, 480), {map}));
    EXPECT_TRUE(vz3dsuite::PlaceFits(full, wxRect(10, 400, 640, 480), {map}));
    EXPECT_TRUE(vz3dsuite::PlaceFits(full, wxRect(0, 400, 640, 480), {map}));
    EXPECT_FALSE(vz3dsuite::PlaceFits(full, wxRect(0, 20, 600, 480), {}));
    EXPECT_FALSE(vz3dsuite::PlaceFits(full, wxRect(700, 600, 640, 480), {}));

    // Larger than the free space below the bars of a main frame that fills a small screen: sized
    // down to it.
    const wxRect small(0, 0, 1024, 768);
    const vz3dsuite::OwnerPlace filled{small, 129, small};
    EXPECT_EQ(vz3dsuite::SecondaryWindowRect(filled, wxSize(1100, 825)), wxRect(0, 129, 1024, 639));

    // What covers the bars: the band from the frame's top to its client area.
    const vz3dsuite::OwnerPlace owner{{100, 100, 800, 600}, 170, screen};
    EXPECT_TRUE(vz3dsuite::CoversOwnerBars(owner, wxRect(0, 0, 200, 120)));
    EXPECT_TRUE(vz3dsuite::CoversOwnerBars(owner, wxRect(850, 160, 300, 300)));
    EXPECT_FALSE(vz3dsuite::CoversOwnerBars(owner, wxRect(100, 170, 800, 500)));
    EXPECT_FALSE(vz3dsuite::CoversOwnerBars(owner, wxRect(900, 100, 300, 300)));
}

// The suite's seven tool windows opened one after another on a main frame that fills the screen,
// then each closed and opened again, round after round, each new one on top: every window stays
// whole on the screen below the bars, and of every title bar a part wide enough to read and take
// shows under the windows above it (the rule's cascade alone put windows on one another there).
TEST(SecondaryPlacement, OnACrowdedScreenEveryTitleBarKeepsAPartInView) {
    constexpr int kTitleBar = 25, kTitleInView = 40;
    const wxSize sizes[] = {{320, 240}, {640, 480}, {640, 480}, {640, 480},
                            {640, 480}, {700, 480}, {333, 443}};
    for (const wxRect screen : {wxRect(0, 0, 1024, 768), wxRect(0, 0, 1600, 1000)}) {
        SCOPED_TRACE(screen.width);
        const vz3dsuite::OwnerPlace owner{screen, 129, screen};
        std::vector<std::pair<size_t, wxRect>> stack; // bottom to top
        const auto expectInView = [&](const std::string& step) {
            SCOPED_TRACE(step);
            for (size_t i = 0; i < stack.size(); ++i) {
                const wxRect& w = stack[i].second;
                EXPECT_TRUE(screen.Contains(w)) << w.x << "," << w.y;
                EXPECT_FALSE(vz3dsuite::CoversOwnerBars(owner, w)) << w.x << "," << w.y;
                const wxRect bar(w.x, w.y, w.width, kTitleBar);
                std::vector<bool> hidden(static_cast<size_t>(w.width), false);
                for (size_t j = i + 1; j < stack.size(); ++j) {
                    const wxRect& upper = stack[j].second;
                    const wxRect above = upper.Intersect(bar);
                    if (!above.IsEmpty())
                        for (int x = above.x; x < above.x + above.width; ++x)
                            hidden[static_cast<size_t>(x - w.x)] = true;
                }
                int widest = 0;
                for (int x = 0, run = 0; x < w.width; ++x) {
                    run = hidden[static_cast<size_t>(x)] ? 0 : run + 1;
                    widest = std::max(widest, run);
                }
                EXPECT_GE(widest, kTitleInView) << "window " << stack[i].first << " at " << w.x
                                                << "," << w.y << " " << w.width << "x" << w.height;
            }
        };
        const auto open = [&](size_t n) {
            std::vector<wxRect> others;
            for (const auto& [k, r] : stack)
                others.push_back(r);
            stack.emplace_back(n, vz3dsuite::SecondaryWindowRect(owner, sizes[n], others));
            expectInView("opened " + std::to_string(n));
        };
        for (size_t n = 0; n < std::size(sizes); ++n)
            open(n);
        for (int round = 0; round < 3; ++round)
            for (size_t n = 0; n < std::size(sizes); ++n) {
                std::erase_if(stack, [n](const auto& s) { return s.first == n; });
                open(n);
            }
    }
}

// Each map window keeps a place of its own. Alone, a width or quality window that has none yet
// opens 50 or 100 pixels right of and below the range map's kept place, and every other window
// at its kept place; one whose kept place the range map now covers steps aside, to the same
// place each time. Raising neither moves a window nor makes a second one.
TEST_F(MainFrameMapsTest, MapWindowsKeepPlacesOfTheirOwnAndRaiseInPlace) {
    wxConfigBase& config = vz3dsuite::UserConfig();
    for (const char* group : {"WidthMap2D", "QualityMap2D", "WidthMap2DPeak1", "RangeMap3DPeak1"})
        config.DeleteGroup(wxString("/Windows/") + group);
    config.Write("/Windows/RangeMap2D/x", 200);
    config.Write("/Windows/RangeMap2D/y", 150);
    config.Write("/Windows/RangeMap2DPeak1/x", 260);
    config.Write("/Windows/RangeMap2DPeak1/y", 170);
    config.Write("/Windows/RangeMap3D/x", 20);
    config.Write("/Windows/RangeMap3D/y", 300);
    const struct {
        int id;
        const char* title;
        wxPoint position;
    } alone[] = {
        {6015, "Width Map", {250, 200}}, {6016, "Quality Map", {300, 250}},
        {6014, "3D Viewer", {20, 300}},  {6021, "Width Map Peak1", {310, 220}},
        {6013, "Range Map", {200, 150}},
    };
    for (const auto& w : alone) {
        SCOPED_TRACE(w.title);
        Command(frame, w.id);
        auto* window = dynamic_cast<wxFrame*>(frame->SecondaryWindow(w.id));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetTitle(), w.title);
        EXPECT_TRUE(window->IsShown());
        EXPECT_EQ(window->GetPosition(), w.position);
        EXPECT_EQ(window->GetParent(), frame);
        if (w.id != 6013)
            window->Close(true); // stores its place under its own name
        wxTheApp->ProcessIdle();
    }
    EXPECT_EQ(vz3dsuite::StoredWindowPosition("WidthMap2D"), wxPoint(250, 200));
    EXPECT_EQ(vz3dsuite::StoredWindowPosition("RangeMap2D"), wxPoint(200, 150));

    // The range map is open where the width map stood: it steps aside, clear of the range
    // map's title and menu bars, to the same place at each opening.
    const wxRect range = frame->SecondaryWindow(6013)->GetScreenRect();
    std::optional<wxPoint> stepped;
    for (int opening = 0; opening < 3; ++opening) {
        Command(frame, 6015);
        auto* width = dynamic_cast<wxFrame*>(frame->SecondaryWindow(6015));
        ASSERT_NE(width, nullptr);
        const wxRect place = width->GetScreenRect();
        EXPECT_NE(place.GetPosition(), wxPoint(250, 200));
        EXPECT_FALSE(
            place.Intersects(wxRect(range.x, range.y, range.width, vz3dsuite::kWindowHeadHeight)));
        if (stepped) {
            EXPECT_EQ(place.GetPosition(), *stepped) << "opening " << opening;
        }
        stepped = place.GetPosition();
        // Raising neither moves nor makes a second window.
        Command(frame, 6015);
        EXPECT_EQ(frame->SecondaryWindow(6015), width);
        EXPECT_EQ(width->GetPosition(), *stepped);
        width->Close(true);
        wxTheApp->ProcessIdle();
        EXPECT_EQ(frame->SecondaryWindow(6015), nullptr) << "closing forgets the window";
    }
    // Peaks other than 0 and 1 open nothing.
    frame->ShowRangeMapWindow(2);
    frame->Show3DViewerWindow(-1);
    EXPECT_EQ(Window<RangeMap2DFrame>(6013)->GetTitle(), "Range Map");
}

TEST_F(MainFrameMapsTest, BundleOpensTheFourWindowsAndSavesFromAMapWindow) {
    const auto range = MakeMap(3, 10), width = MakeMap(2, 1), quality = MakeMap(4, 50);
    const std::string bundle = File("in.apm");
    mf::WriteBundle(bundle, &range, &width, &quality);
    prompts.files.push_back(bundle);
    // With the program's image codecs installed, good map files log no error.
    if (wxImage::FindHandler(wxBITMAP_TYPE_TIFF) == nullptr)
        wxImage::AddHandler(new wxTIFFHandler);
    ErrorCount log;
    wxLog* before = wxLog::SetActiveTarget(&log);
    Command(frame, 6038);
    wxLog::SetActiveTarget(before);
    EXPECT_EQ(log.errors, 0);

    auto* rangeWindow = Window<RangeMap2DFrame>(6013);
    ASSERT_NE(rangeWindow, nullptr);
    EXPECT_EQ(rangeWindow->GetMapView()->GetRangeMap().count_profiles(), 3);
    ASSERT_NE(Window<RangeMap3DFrame>(6014), nullptr);
    EXPECT_EQ(Window<RangeMap3DFrame>(6014)->GetTitle(), "3D Viewer");
    ASSERT_NE(Window<RangeMap2DFrame>(6015), nullptr);
    EXPECT_EQ(Window<RangeMap2DFrame>(6015)->GetMapView()->GetRangeMap().count_profiles(), 2);
    ASSERT_NE(Window<RangeMap2DFrame>(6016), nullptr);
    EXPECT_EQ(Window<RangeMap2DFrame>(6016)->GetTitle(), "Quality Map");
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(5003));
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(6010));

    // "Save VZMap..." of the quality window saves the three peak-0 maps.
    prompts.files.push_back(File("scan"));
    Command(Window<RangeMap2DFrame>(6016), 6100);
    EXPECT_EQ(EntryNames(File("scan.apm")),
              (std::vector<std::string>{"scan_Range.arm", "scan_Width.awm", "scan_Quality.aqm"}));
}

TEST_F(MainFrameMapsTest, SaveRequestOutlivesItsWindow) {
    Command(frame, 6021);
    auto* width1 = Window<RangeMap2DFrame>(6021);
    ASSERT_NE(width1, nullptr);
    Command(width1, 6099);
    width1->Destroy();
    prompts.files.push_back(File("w"));
    RunQueued();
    ASSERT_FALSE(prompts.asked.empty());
    const auto& ask = prompts.asked.front();
    EXPECT_EQ(ask.kind, "FileSelector");
    EXPECT_EQ(ask.filter, mf::kWidthMapFilter) << "kind 4: the peak-1 width map";
}

TEST_F(MainFrameMapsTest, The3DPictureIsSavedAsARealImage) {
    const std::string map = File("m.arm");
    MakeMap(8, 5).save_to_file(map.c_str());
    prompts.files.push_back(map);
    Command(frame, 6035);
    auto* viewer = Window<RangeMap3DFrame>(6014);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(Window<RangeMap2DFrame>(6013), nullptr);
    for (int i = 0; i < 20; ++i)
        wxTheApp->ProcessIdle();

    Command(viewer, 6001);
    prompts.files.push_back(File("view"));
    RunQueued();
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(File("view.png"), wxBITMAP_TYPE_PNG));
    int lit = 0;
    const unsigned char* p = saved.GetData();
    for (int i = 0; i < saved.GetWidth() * saved.GetHeight() * 3; ++i)
        lit += p[i] != 0;
    EXPECT_GT(lit, 0) << "not black";
}

TEST_F(MainFrameMapsTest, FactorsFromA3DWindowReachTheMainFrame) {
    Command(frame, 6014);
    wxConfigBase& config = vz3dsuite::UserConfig();
    vz3dsuite::WriteFloatSetting(config, "/GrabSettings/FactorG", 4.0f);
    vz3dsuite::WriteFloatSetting(config, "/GrabSettings/FactorU", 0.25f);
    vz3dsuite::WriteFloatSetting(config, "/GrabSettings/FactorV", 2.0f);
    prompts.dialog_results.push_back(wxID_OK);
    Command(Window<RangeMap3DFrame>(6014), 6000);
    // The peak-1 window opened now gets the main frame's factors.
    Command(frame, 6020);
    const vz3dsuite::View3DState& state = Window<RangeMap3DFrame>(6020)->GetView()->GetState();
    EXPECT_EQ(state.FactorG(), 4.0f);
    EXPECT_EQ(state.FactorU(), 0.25f);
    EXPECT_EQ(state.FactorV(), 2.0f);
}

TEST_F(MainFrameMapsTest, ShownHistogramFollowsTheLiveImage) {
    Command(frame, 6012);
    auto* histogram = Window<vz3dsuite::HistogramFrame>(6012);
    ASSERT_NE(histogram, nullptr);
    orv3d::Frame grey(16, 4, 1, ORV3D_DATATYPE_UINT8);
    const vz3dsuite::PlaneAccess pixels(grey, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            *const_cast<char*>(pixels.at(x, y)) = static_cast<char>(200);
    frame->UpdateLiveImage(grey);
    EXPECT_EQ(histogram->GetView()->GetData()[200], 64);
    // A hidden window is not fed.
    histogram->Hide();
    *const_cast<char*>(pixels.at(0, 0)) = 7;
    frame->UpdateLiveImage(grey);
    EXPECT_EQ(histogram->GetView()->GetData()[7], 0);
}

TEST_F(MainFrameMapsTest, OpenImageAsksTheWidthWithoutThePeakColumns) {
    const std::string wide = File("wide.png");
    orv3d::Frame(1032, 4, 1, ORV3D_DATATYPE_UINT8).save_to_file(wide.c_str());
    // Cancelled width: nothing is opened.
    prompts.files.push_back(wide);
    Command(frame, 5000);
    ASSERT_EQ(prompts.asked.size(), 2u);
    const auto& number = prompts.asked[1];
    EXPECT_EQ(number.kind, "NumberFromUser");
    EXPECT_EQ(number.value, 1024);
    EXPECT_EQ(number.max, 1024);
    EXPECT_EQ(number.min, 0);
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(5003));

    prompts.files.push_back(wide);
    prompts.numbers.push_back(1024);
    Command(frame, 5000);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(5003));
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(6010));
    EXPECT_EQ(prompts.asked.size(), 4u) << "no error box";
}

TEST_F(MainFrameMapsTest, OpenImageRefusesWhatTheFileCameraCannotTake) {
    const std::string narrow = File("narrow.png");
    orv3d::Frame(8, 4, 1, ORV3D_DATATYPE_UINT8).save_to_file(narrow.c_str());
    fs::create_directories(folder / "a|b");
    const std::string piped = File("a|b/frame.png");
    orv3d::Frame(32, 4, 1, ORV3D_DATATYPE_UINT8).save_to_file(piped.c_str());
    for (const std::string& path : {narrow, piped}) {
        prompts.asked.clear();
        prompts.files.push_back(path);
        Command(frame, 5000);
        ASSERT_EQ(prompts.asked.size(), 2u) << path;
        EXPECT_EQ(prompts.asked[1].kind, "MessageBox") << path << ": no width asked";
        EXPECT_EQ(prompts.asked[1].caption, "Error Loading Image File");
    }
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(5003));
}

} // namespace
