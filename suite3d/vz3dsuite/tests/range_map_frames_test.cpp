// The 2D and 3D map windows on their own, under a plain parent frame: save items and the
// profile tool following the map, the profile view swapped in and out, save requests carrying
// the kind or picture by value, "Save VZMap..." passed to the parent once, the zoom text, and
// the 3D window's menus, reset item and factors.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "conversion_threads.h"
#include "double_fixture.h"
#include "orv3d/client/range_map.h"
#include "vz3dsuite/float_setting.h"
#include "vz3dsuite/profile_view.h"
#include "vz3dsuite/range_map_2d_frame.h"
#include "vz3dsuite/range_map_2d_view.h"
#include "vz3dsuite/range_map_3d_frame.h"
#include "vz3dsuite/range_map_3d_view.h"
#include "vz3dsuite/suite_events.h"
#include "vz3dsuite/user_config.h"

namespace {

using vz3dsuite::RangeMap2DFrame;
using vz3dsuite::RangeMap3DFrame;

// Values are 1 + column + row, so row 2, column 7 holds 10. They start at 1 because the colour
// code counts a 0 as a point without data. With rows = 0 the map is still built one row high, but
// no profile is taken from it, which gives the tests a map that exists and yet has no rows.
orv3d::RangeMap MakeMap(int rows) {
    orv3d::RangeMap map(8, rows > 0 ? rows : 1);
    for (int r = 0; r < rows; ++r) {
        auto p = map.get_new_profile();
        for (int i = 0; i < 8; ++i)
            p.values()[i] = static_cast<float>(1 + i + r);
    }
    return map;
}

// Gives each test a plain parent frame. The map windows are created under it so that a test can
// bind handlers there and see which requests reach the parent.
class MapFramesTest : public suite3d_test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        parent = new wxFrame(nullptr, wxID_ANY, "parent");
        parent->Show();
    }
    void TearDown() override {
        DialogTest::TearDown();
        // No conversion thread of the windows' map views outlives the test.
        EXPECT_TRUE(suite3d_test::ConversionThreadsEnded());
    }
    // Sends the menu event straight to the window's handlers and returns when they have run.
    // Unlike a real click it does not change the menu item's check mark, so a test that depends on
    // the mark calls Check() first. `checked` travels as the event's int, which is what
    // IsChecked() of a command event reads.
    void Command(wxFrame* window, int id, bool checked = false) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetInt(checked ? 1 : 0);
        e.SetEventObject(window);
        window->ProcessWindowEvent(e);
    }
    wxFrame* parent = nullptr;
};

TEST_F(MapFramesTest, SaveItemsAndProfileToolFollowTheMap) {
    auto* window = new RangeMap2DFrame(parent, 6013, "Range Map");
    window->Show();
    wxMenuBar* bar = window->GetMenuBar();
    // Both save items start disabled because the window has not been given a map yet.
    EXPECT_FALSE(bar->IsEnabled(6099));
    EXPECT_FALSE(bar->IsEnabled(6100));
    EXPECT_TRUE(bar->IsChecked(6110)) << "colour";

    // The profile view can be opened before there is a map. That puts the window in the state
    // which the map without rows must then undo.
    Command(window, 6107, true);
    ASSERT_NE(window->GetProfileView(), nullptr);
    // A map without rows: back to the map image, the tool off.
    window->SetRangeMap(MakeMap(0));
    EXPECT_NE(window->GetMapView(), nullptr);
    EXPECT_EQ(window->GetProfileView(), nullptr);
    EXPECT_FALSE(window->GetToolBar()->GetToolEnabled(6107));
    EXPECT_FALSE(bar->IsChecked(6107));
    // Being given a map is what enables the save items, not its row count: they are enabled here
    // although the map has no profiles.
    EXPECT_TRUE(bar->IsEnabled(6099));
    EXPECT_TRUE(bar->IsEnabled(6100));

    window->SetRangeMap(MakeMap(3));
    EXPECT_TRUE(window->GetToolBar()->GetToolEnabled(6107));
    // The tool is available again, but the window stays on the map image. The profile view does
    // not come back by itself, so GetMapView() can be used here.
    EXPECT_EQ(window->GetMapView()->GetRangeMap().count_profiles(), 3);
}

TEST_F(MapFramesTest, ProfileViewTakesTheMapAndTheColourMode) {
    auto* window = new RangeMap2DFrame(parent, 6013, "Range Map");
    window->Show();
    window->SetRangeMap(MakeMap(4));
    // The item is checked by hand first, as a click would do. The event itself carries 0 and the
    // mode still becomes 1, so the mode does not come from the event's int.
    window->GetMenuBar()->Check(6109, true);
    Command(window, 6109);
    EXPECT_EQ(window->GetMapView()->GetColorMode(), 1);

    Command(window, 6107, true);
    vz3dsuite::wxRangeMapProfileView2* profile = window->GetProfileView();
    ASSERT_NE(profile, nullptr);
    // The two views replace each other: while the profile view is shown GetMapView() is null, and
    // the map view inside the profile view must be reached through GetProfileView(). Colour mode
    // and map have to be handed over at each swap, or the new view would start in colour and
    // empty.
    EXPECT_EQ(window->GetMapView(), nullptr);
    EXPECT_EQ(profile->GetMapView()->GetColorMode(), 1) << "grey kept";
    EXPECT_EQ(profile->GetMapView()->GetRangeMap().count_profiles(), 4);
    EXPECT_TRUE(window->GetMenuBar()->IsChecked(6107));
    EXPECT_TRUE(window->GetToolBar()->GetToolState(6107));

    Command(window, 6107, false);
    ASSERT_NE(window->GetMapView(), nullptr);
    EXPECT_EQ(window->GetProfileView(), nullptr);
    EXPECT_EQ(window->GetMapView()->GetColorMode(), 1);
    EXPECT_FALSE(window->GetToolBar()->GetToolState(6107));
}

// One handler records both request types with the int they carry, in order of arrival, so the
// checks below cover type, kind and order together.
TEST_F(MapFramesTest, SaveRequestsCarryTheKindByValue) {
    std::vector<std::pair<wxEventType, int>> requests;
    const auto record = [&requests](wxCommandEvent& e) {
        requests.emplace_back(e.GetEventType(), e.GetInt());
    };
    parent->Bind(vz3dsuite::wxEVT_SAVE_RANGE_MAP, record);
    parent->Bind(vz3dsuite::wxEVT_SAVE_RANGE_MAP_IMAGE, record);
    const wxEventType saveMap = vz3dsuite::wxEVT_SAVE_RANGE_MAP;
    const wxEventType saveImage = vz3dsuite::wxEVT_SAVE_RANGE_MAP_IMAGE;
    int bundles = 0;
    // Command events also travel up to the parent window when a handler skips them. A window that
    // passes the command on itself and skips it too would be counted twice here.
    parent->Bind(
        wxEVT_MENU, [&bundles](wxCommandEvent&) { ++bundles; }, 6100);

    auto* width1 = new RangeMap2DFrame(parent, 6021, "Width Map Peak1");
    Command(width1, 6099);
    Command(width1, 6101);
    // The title "Width Map Peak1" gives kind 4, and both requests below must carry that number.
    EXPECT_EQ(width1->GetMapKind(), 4);
    // The window goes before the queued requests run: they still say which map.
    width1->Destroy();
    // Destroy() on a frame only schedules the deletion and the idle pass carries it out. The
    // queued requests therefore run with their window gone, and a handler that asked the window
    // for its kind would use a dead object.
    wxTheApp->ProcessIdle();
    wxTheApp->ProcessPendingEvents();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], std::pair(saveMap, 4));
    EXPECT_EQ(requests[1], std::pair(saveImage, 4));

    // A title of no kind keeps the kind the window had.
    auto* other = new RangeMap2DFrame(parent, wxID_ANY, "Another Map");
    Command(other, 6099);
    wxTheApp->ProcessPendingEvents();
    // A new window starts with kind 0, and this title does not change it.
    EXPECT_EQ(requests.back().second, 0);

    Command(other, 6100);
    EXPECT_EQ(bundles, 1) << "Save VZMap... reaches the parent once";

    // Without a parent nothing is asked.
    auto* alone = new RangeMap2DFrame(nullptr, wxID_ANY, "Range Map");
    Command(alone, 6099);
    wxTheApp->ProcessPendingEvents();
    alone->Destroy();
    // Still three: two from the width map and one from "Another Map".
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(MapFramesTest, ZoomTextOfTheViewShown) {
    auto* window = new RangeMap2DFrame(parent, 6013, "Range Map");
    window->Show();
    window->SetRangeMap(MakeMap(2));
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), "Zoom 1/1 ");
    Command(window, wxID_ZOOM_OUT);
    Command(window, wxID_ZOOM_OUT);
    // Writes the text at once, so the check does not depend on when the window would refresh it.
    // Two steps out from 1/1 give 1/3.
    window->ShowZoomText();
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), "Zoom 1/3 ");
    Command(window, 6107, true);
    // The profile view's map view has a zoom of its own that starts at 1/1, so one step in gives
    // 2/1. Had the 1/3 of the hidden view been carried over, the text would differ.
    Command(window, wxID_ZOOM_IN);
    window->ShowZoomText();
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), "Zoom 2/1 ") << "the profile's map view";
}

TEST_F(MapFramesTest, RenderModesCheckTheirLighting) {
    auto* window = new RangeMap3DFrame(parent, 6014, "3D Viewer");
    window->Show();
    wxMenuBar* bar = window->GetMenuBar();
    // A reference to the view's live state, so each read below sees the effect of the command just
    // sent.
    const vz3dsuite::View3DState& state = window->GetView()->GetState();
    EXPECT_TRUE(bar->IsChecked(6004));
    EXPECT_TRUE(bar->IsChecked(6005));
    EXPECT_TRUE(bar->IsChecked(6008));
    EXPECT_FALSE(bar->IsEnabled(6002)) << "no map yet";

    // The rows build on each other and their order matters. Solid sets lighting 1, 6010 then
    // changes the lighting alone, wired must keep that 2, and pointed must drop it to 0.
    const struct {
        int id;
        int mode, lighting;
        int checkedLighting;
    } steps[] = {
        {6007, 2, 1, 6009}, // solid: front face lighting
        {6010, 2, 2, 6010},
        {6006, 1, 2, 6010}, // wired keeps the lighting
        {6005, 0, 0, 6008}, // pointed: no lighting
    };
    for (const auto& s : steps) {
        bar->Check(s.id, true);
        Command(window, s.id);
        EXPECT_EQ(state.RenderMode(), s.mode) << s.id;
        EXPECT_EQ(state.Lighting(), s.lighting) << s.id;
        EXPECT_TRUE(bar->IsChecked(s.checkedLighting)) << s.id;
    }
    // No Check() before these two: the colour state follows the command's id, not the menu's mark.
    Command(window, 6003);
    EXPECT_EQ(state.Colored(), 0);
    Command(window, 6004);
    EXPECT_EQ(state.Colored(), 1);
    bar->Check(6012, true);
    Command(window, 6012);
    EXPECT_TRUE(window->GetView()->IsShowingAxes());
}

TEST_F(MapFramesTest, OnlyTheFirstMapResetsTheOrientation) {
    auto* window = new RangeMap3DFrame(parent, 6014, "3D Viewer");
    window->Show();
    window->SetRangeMap(MakeMap(3));
    EXPECT_TRUE(window->GetMenuBar()->IsEnabled(6002));
    // The picture is rendered before the distance is read, so that the first map's fit has taken
    // effect.
    window->GetView()->RenderPicture();
    const vz3dsuite::View3DState& state = window->GetView()->GetState();
    const float distance = state.Distance();
    // Distances are negative, so a camera further away has a smaller value. The last check of this
    // test relies on that.
    EXPECT_LT(distance, 0.0f);
    // The user zooms; a bigger map keeps the camera.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = 120;
    window->GetView()->GetEventHandler()->ProcessEvent(wheel);
    const float zoomed = state.Distance();
    EXPECT_NE(zoomed, distance);
    window->SetRangeMap(MakeMap(30));
    window->GetView()->RenderPicture();
    EXPECT_EQ(state.Distance(), zoomed);
    // Thirty rows need the camera further back than three did. The reset distance is compared with
    // the first fit, not with the zoomed one, so it shows a new fit to the current map.
    Command(window, 6002);
    EXPECT_LT(state.Distance(), distance) << "reset fits the bigger map";
}

TEST_F(MapFramesTest, FactorsGoToTheParentOnOk) {
    std::vector<float> got;
    parent->Bind(vz3dsuite::wxEVT_FACTORS_CHANGED, [&got](vz3dsuite::wxFactorsEvent& e) {
        got = {e.GetFactorG(), e.GetFactorU(), e.GetFactorV()};
    });
    auto* window = new RangeMap3DFrame(parent, 6014, "3D Viewer");
    // No dialog result is queued, so the factors dialog ends as cancelled and the parent must hear
    // nothing.
    Command(window, 6000); // cancelled
    EXPECT_TRUE(got.empty());

    wxConfigBase& config = vz3dsuite::UserConfig();
    // The dialog takes its starting values from the settings, so closing it with OK and no edits
    // reports these three. They all differ, which would reveal swapped factors.
    vz3dsuite::WriteFloatSetting(config, "/GrabSettings/FactorG", 0.5f);
    vz3dsuite::WriteFloatSetting(config, "/GrabSettings/FactorU", 2.0f);
    vz3dsuite::WriteFloatSetting(config, "/GrabSettings/FactorV", 3.0f);
    prompts.dialog_results.push_back(wxID_OK);
    Command(window, 6000);
    EXPECT_EQ(got, (std::vector<float>{0.5f, 2.0f, 3.0f}));
    // The window's own view must take the factors too, not just the parent.
    const vz3dsuite::View3DState& state = window->GetView()->GetState();
    EXPECT_EQ(state.FactorU(), 2.0f);
    EXPECT_EQ(state.FactorV(), 3.0f);
    EXPECT_EQ(state.FactorG(), 0.5f);
}

TEST_F(MapFramesTest, PictureRequestCarriesThePicture) {
    wxImage received;
    parent->Bind(vz3dsuite::wxEVT_SAVE_3D_VIEW_IMAGE,
                 [&received](vz3dsuite::wxPictureEvent& e) { received = e.GetPicture(); });
    auto* window =
        new RangeMap3DFrame(parent, 6014, "3D Viewer", wxDefaultPosition, wxSize(320, 240));
    window->Show();
    window->SetRangeMap(MakeMap(5));
    // The picture is taken while the window exists and travels inside the event. The window is
    // destroyed before the event is delivered, as with the save requests.
    Command(window, 6001);
    window->Destroy();
    wxTheApp->ProcessIdle();
    wxTheApp->ProcessPendingEvents();
    ASSERT_TRUE(received.IsOk());
    // The picture may be narrower than the 320 of the whole window, since borders take their
    // share, so the check leaves room.
    EXPECT_GT(received.GetWidth(), 100);
}

} // namespace
