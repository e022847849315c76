// Grabbing in the main frame on the scripted 3D camera interface, whose frame stream the tests
// meter: grab control, the status timer's tick (called directly), the live views, the image
// info dialog and the GigE commands.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/statusbr.h>

#include "../src/plane_access.h"
#include "double_fixture.h"
#include "held_port.h"
#include "orv3d/client/range_map.h"
#include "platform/clock.h"
#include "vz3dsuite/grab_dialog.h"
#include "vz3dsuite/grab_hint.h"
#include "vz3dsuite/grabber_thread.h"
#include "vz3dsuite/image_info_dialog.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_view.h"
#include "vz3dsuite/map_window_sinks.h"
#include "vz3dsuite/suite_events.h"

namespace {

namespace dbl = vz3dcam_double;
using vz3dsuite::MainFrame;

bool Eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A map window as the maps issue will make it: it keeps what it is given.
class MapWindow : public wxFrame, public vz3dsuite::RangeMapSink {
public:
    explicit MapWindow(wxWindow* parent) : wxFrame(parent, wxID_ANY, "Range Map") {}
    void SetRangeMap(const orv3d::RangeMap& map) override { rows = map.count_profiles(); }
    int rows = -1;
};

class GrabControlTest : public suite3d_test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        dbl::SetFramesLeft(0);
        dbl::SetCameraWindow(64, 48, 2);
        for (const char* name : {"Window.X", "Peak0.3DY", "Peak1.3DY", "Peak1.3DH", "OffsetY",
                                 "Trigger.Source", "Peak0_EnMovingROI"})
            dbl::SetIntProperty(name, 0);
        dbl::SetIntProperty("Window.W", 64);
        dbl::SetIntProperty("Window.H", 48);
        dbl::SetIntProperty("Peak0.3DH", 48);
        dbl::SetIntProperty("Height", 1088);
        Mode(1);
        dbl::SetIntProperty("PeakDetector.NrOfPeaks", 1);
        dbl::SetTextProperty("CameraName", "Cam3D");
        Settings(vz3dsuite::kInputGigE);
        frame = new MainFrame();
        frame->Show();
    }
    void TearDown() override {
        frame->StopGrabbing();
        DialogTest::TearDown();
    }
    static void Mode(int mode) {
        dbl::SetIntProperty("PeakDetector.Mode", mode);
        dbl::SetIntProperty("PeakDetector_Mode", mode);
    }
    static void Settings(int kind, const char* parameter = "ip=10.0.0.5") {
        wxConfigBase* c = wxConfigBase::Get();
        c->Write("/GrabSettings/CameraBType", kind);
        c->Write("/GrabSettings/GrabberParameter", parameter);
        c->Write("/GrabSettings/Timeout", 20);
        c->Write("/GrabSettings/MaxProfiles", 4);
        c->Write("/GrabSettings/FrameBWidth", 32);
        c->Write("/GrabSettings/FrameBHeight", 16);
        c->Flush();
    }
    void Command(int id, int checked = -1) {
        wxCommandEvent e(wxEVT_MENU, id);
        if (checked >= 0)
            e.SetInt(checked);
        frame->ProcessWindowEvent(e);
    }
    void Choose(int id, int selection) {
        wxCommandEvent e(wxEVT_COMBOBOX, id);
        e.SetInt(selection);
        frame->ProcessWindowEvent(e);
    }
    void Tick() {
        wxTimer timer;
        wxTimerEvent t(timer);
        frame->OnTimer(t);
    }
    // Lets `n` frames through and ticks once they are published.
    void Frames(int n) {
        ASSERT_TRUE(suite3d_test::FramesThroughTheGrabLoop(n));
        ASSERT_TRUE(frame->GetGrabberThread()->HasNewData());
        Tick();
    }
    std::string Status(int field) const {
        return frame->GetStatusBar()->GetStatusText(field).utf8_string();
    }
    std::string Title() const { return frame->GetTitle().utf8_string(); }
    bool MenuEnabled(int id) const { return frame->GetMenuBar()->IsEnabled(id); }

    MainFrame* frame = nullptr;
};

TEST_F(GrabControlTest, GrabShowsTheLiveImageAndFreezeStops) {
    Command(6007);
    EXPECT_TRUE(prompts.asked.empty());
    ASSERT_TRUE(frame->IsGrabbing());
    EXPECT_EQ(Title(), "VZ3DSuite 2.50 - Cam3D - Grabbing");
    EXPECT_TRUE(MenuEnabled(6005));
    EXPECT_FALSE(MenuEnabled(6007));
    Frames(3);
    const orv3d::Frame& shown = frame->GetLiveView(0)->GetFrame();
    EXPECT_EQ(shown.get_width(), 64);
    EXPECT_EQ(shown.get_height(), 48);
    EXPECT_EQ(vz3dsuite::PlaneAccess(shown, 0).byte(5, 5), 3);
    Command(6005);
    EXPECT_FALSE(frame->IsGrabbing());
    EXPECT_EQ(frame->GetGrabberThread(), nullptr);
    EXPECT_EQ(Title(), "VZ3DSuite 2.50 - Cam3D");
    EXPECT_EQ(Status(0), "Zoom 1/1 ");
    EXPECT_TRUE(MenuEnabled(6007));
    EXPECT_FALSE(MenuEnabled(6005));
}

// Once a second the tick writes zoom and frame rate, last error and lost frames.
TEST_F(GrabControlTest, StatusLineOncePerSecond) {
    platform::clock::VirtualClockScope clock(1000);
    dbl::SetIntProperty("PeakDetector.NrOfPeaks", 2);
    dbl::SetIntProperty("Peak1.3DH", 16);
    Command(6007);
    ASSERT_TRUE(frame->IsGrabbing());
    EXPECT_TRUE(frame->IsPeak1GroupShown());
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabel(5), "&Windows Peak1");
    frame->GetGrabberThread()->ResetFrameRate();
    Command(5137); // peak-0 zoom 2
    Command(6025); // peak-1 zoom 1/2
    Tick();
    EXPECT_EQ(Status(2), ""); // not due yet
    clock.advance(1001);
    Tick();
    EXPECT_EQ(Status(0).rfind("Zoom_Peak0 2/1    Zoom_Peak1 1/2    Grabbing at ", 0), 0u)
        << Status(0);
    EXPECT_EQ(Status(0).substr(Status(0).size() - 7), " FPS...");
    EXPECT_EQ(Status(2), "LastError: N/A    ErrorCount: 0");
    EXPECT_EQ(Status(3), "Lost Frames: 0");
}

// A camera read that fails on every tick shows one box; the status line carries the failure
// until a tick succeeds, and the next failure after that is shown again.
TEST_F(GrabControlTest, ARepeatedTickFailureShowsOneBox) {
    platform::clock::VirtualClockScope clock(1000);
    Command(6007);
    ASSERT_TRUE(frame->IsGrabbing());
    const auto tick = [&] {
        clock.advance(1001); // the status line is due on every tick
        Tick();
    };
    dbl::FailNext("vz3dcam_camera_lost_count", {0, -1, "link down"}, 3);
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, "Error");
    EXPECT_NE(Status(2).find("link down"), std::string::npos) << Status(2);
    tick();
    EXPECT_EQ(Status(2).rfind("LastError: ", 0), 0u) << Status(2);
    dbl::FailNext("vz3dcam_camera_lost_count", {0, -1, "link down"}, 1);
    tick();
    EXPECT_EQ(prompts.asked.size(), 2u);
    EXPECT_TRUE(frame->IsGrabbing());
}

// A grab on a port that could not be opened - held by another program, or a device that is
// missing - is told in a box of its own by the port and the reason alone: the driver loaded and
// no camera was asked, so nothing of a time-out, of loading the driver or of grabbing again. The
// camera-access library meets the port; the scripted interface then fails the camera as the
// port table does.
TEST_F(GrabControlTest, APortThatCouldNotBeOpenedIsToldByItsReasonAlone) {
    const std::string simulated =
        "Without a camera, start VZ3DSuite on the simulated devices: SERLINK_PORTS= "
        "SERLINK_SIMULATED=trundle,cam3d_euresys VZ_SYSTEM_CONFIG_DIR=\"" +
        vz3dsuite::SimulatedGrabSettingsFolder() + "\" (grab settings for its camera on port 1).";
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held by another program" : "missing");
        std::unique_ptr<suite3d_test::HeldPort> holder;
        std::string expected;
        if (held) {
            holder = std::make_unique<suite3d_test::HeldPort>("makerA0");
            expected = "Port 0 (" + holder->path() +
                       "): port in use (another program has it open). End that program, or let "
                       "it close the port, and try again.";
        } else {
            setenv("SERLINK_PORTS", "/nonexistent/ttyUSB0", 1);
            setenv("SERLINK_SIMULATED", "makerA0", 1);
            expected = "Port 0 (/nonexistent/ttyUSB0) could not be opened: No such file or "
                       "directory. " +
                       simulated;
        }
        int count = 0;
        ASSERT_EQ(vzPortInit(&count), 0);
        vz3dcam_double::SetPortCount(count);
        ASSERT_EQ(vzDeviceOpen(0), -1020);
        Settings(vz3dsuite::kInputPort);
        wxConfigBase::Get()->Write("/GrabSettings/CameraPort", 0);
        dbl::FailNext("vz3dcam_camera_new_port",
                      {-1020, -1101, "Failed vzDeviceOpen on port 0: Communication timeout"});
        prompts.asked.clear();
        Command(6007);
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].caption, "Camera Port Could Not Be Opened");
        EXPECT_EQ(prompts.asked[0].style, wxOK | wxICON_ERROR);
        EXPECT_EQ(prompts.asked[0].message, expected);
        EXPECT_FALSE(frame->IsGrabbing());
        EXPECT_TRUE(MenuEnabled(6007));
    }
}

TEST_F(GrabControlTest, AFailedGrabLoopIsShownAndStopsTheGrab) {
    dbl::FailNext("vz3dcam_camera_get_raw_frame", {-305, 0, "Error on frame: port lost"});
    Command(6007);
    dbl::AddFrames(1);
    ASSERT_TRUE(Eventually([&] { return frame->GetGrabberThread()->HasNewData(); }));
    Tick();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, "Error Acquiring frames");
    EXPECT_EQ(prompts.asked[0].message, "Error on frame: port lost");
    EXPECT_FALSE(frame->IsGrabbing());
    EXPECT_EQ(Title(), "VZ3DSuite 2.50 - Cam3D");
}

TEST_F(GrabControlTest, ClustersReachTheOpenMapWindows) {
    auto* window = new MapWindow(frame);
    window->Show();
    frame->TrackSecondaryWindow(6013, window);
    Command(6007);
    dbl::AddFrames(4);
    ASSERT_TRUE(Eventually([&] { return frame->GetGrabberThread()->HasCluster(0); }));
    Tick();
    EXPECT_EQ(window->rows, 4);
}

// Sliders 0 and 255 show the live frame itself; others scale; equal ones give a threshold image.
TEST_F(GrabControlTest, DisplayFrameFollowsTheNormalizationSliders) {
    Command(6007);
    Frames(3);
    auto* lower = dynamic_cast<wxSlider*>(frame->FindWindow(6009));
    auto* upper = dynamic_cast<wxSlider*>(frame->FindWindow(6008));
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(frame->GetDisplayFrame().handle(), frame->GetLiveFrame().handle());
    lower->SetValue(0);
    upper->SetValue(6);
    EXPECT_EQ(vz3dsuite::PlaneAccess(frame->GetDisplayFrame(), 0).byte(0, 0), 127);
    lower->SetValue(3);
    upper->SetValue(3);
    EXPECT_EQ(vz3dsuite::PlaneAccess(frame->GetDisplayFrame(), 0).byte(0, 0), 0);
    lower->SetValue(2);
    upper->SetValue(2);
    EXPECT_EQ(vz3dsuite::PlaneAccess(frame->GetDisplayFrame(), 0).byte(0, 0), 255);
}

// An image-file camera grabs one frame without a thread, and again on the next Grab; a file
// that never comes ends in the time-out's error.
TEST_F(GrabControlTest, ImageFileGrabsOneFrameEachTime) {
    Settings(vz3dsuite::kInputImageFile, "image=frames.png"); // no image chooser asked
    dbl::AddFrames(2);
    for (int grab = 1; grab <= 2; ++grab) {
        SCOPED_TRACE(grab);
        Command(6007);
        EXPECT_TRUE(prompts.asked.empty());
        EXPECT_FALSE(frame->IsGrabbing());
        EXPECT_EQ(frame->GetGrabberThread(), nullptr);
        EXPECT_FALSE(MenuEnabled(6005));
        EXPECT_TRUE(MenuEnabled(6007));
        EXPECT_EQ(frame->GetLiveFrame().get_width(), 32);
        EXPECT_EQ(frame->GetLiveFrame().get_height(), 16);
        EXPECT_EQ(dbl::Calls("vz3dcam_camera_grab"), grab);
    }
    Command(6007);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, "Error Loading Grabber Driver");
    EXPECT_NE(prompts.asked[0].message.find("timeout"), std::string::npos);
}

TEST_F(GrabControlTest, ChoicesWriteTheCameraAndFailuresAreShown) {
    dbl::SetIntProperty("Peak0_EnMovingROI", 1);
    Command(6007);
    Command(6005);
    auto* count = dynamic_cast<wxComboBox*>(frame->ToolControl(6046));
    Choose(6046, 1); // the moving ROI allows one peak only
    EXPECT_EQ(dbl::IntProperty("PeakDetector.NrOfPeaks"), 1);
    EXPECT_EQ(count->GetSelection(), 0);
    EXPECT_FALSE(frame->IsPeak1GroupShown());
    Choose(6045, 2);
    EXPECT_EQ(dbl::IntProperty("PeakDetector.Mode"), 2);
    dbl::FailNext("vz3dcam_camera_set_property_i", {0, -1, "write refused"});
    Choose(6045, 0);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_NE(prompts.asked[0].message.find("write refused"), std::string::npos);
}

TEST_F(GrabControlTest, PropertyChangeOfTheGrabbingCameraReconfiguresIt) {
    Command(6007);
    wxCommandEvent other(vz3dsuite::wxEVT_PROPERTY_CHANGED);
    other.SetInt(3);
    frame->ProcessWindowEvent(other);
    EXPECT_EQ(dbl::Calls("vz3dcam_camera_sync_config"), 0);
    wxCommandEvent own(vz3dsuite::wxEVT_PROPERTY_CHANGED);
    own.SetInt(-1); // a GigE camera has no camera-access port
    frame->ProcessWindowEvent(own);
    EXPECT_EQ(dbl::Calls("vz3dcam_camera_sync_config"), 1);
    EXPECT_EQ(dbl::Calls("vz3dcam_camera_freeze"), 1);
    Frames(1); // the resumed loop grabs again
    EXPECT_EQ(dbl::Calls("vz3dcam_camera_grab"), 2);
}

TEST_F(GrabControlTest, PixelReadoutOfTheLiveView) {
    Command(6007);
    Frames(2);
    frame->GetLiveView(0)->pixelX = 3;
    frame->GetLiveView(0)->pixelY = 4;
    wxCommandEvent info(vz3dsuite::wxEVT_PIXEL_INFO, 6002);
    frame->ProcessWindowEvent(info);
    EXPECT_EQ(Status(1), "X: 3 Y: 4 Value: 2");
    frame->GetLiveView(0)->pixelY = 400;
    frame->ProcessWindowEvent(info);
    EXPECT_EQ(Status(1), "X: N/A Y: N/A Value: N/A");
}

TEST_F(GrabControlTest, GigECommands) {
    Command(6007);
    Command(6005);
    prompts.files.push_back("/tmp/camera");
    Command(6043);
    EXPECT_EQ(dbl::Calls("vz3dcam_camera_save_config_file"), 1);
    EXPECT_EQ(prompts.asked.back().kind, "FileSelector");
    Command(6043); // cancelled
    EXPECT_EQ(dbl::Calls("vz3dcam_camera_save_config_file"), 1);
    prompts.files.push_back("/tmp/camera.pvcfg");
    dbl::FailNext("vz3dcam_camera_save_config_file", {0, -1, "disk full"});
    Command(6043);
    EXPECT_EQ(prompts.asked.back().message,
              "There was an error saving the Dozive configuration file");
    EXPECT_EQ(prompts.asked.back().caption, "Error Saving File");
    dbl::FailNext("vz3dcam_camera_show_window", {0, -1101, "Invalid Camera Interface"});
    Command(6040);
    EXPECT_NE(prompts.asked.back().message.find("Invalid Camera Interface"), std::string::npos);
    Command(6044);
    EXPECT_EQ(frame->GetCamera(), nullptr);
    EXPECT_EQ(Title(), "VZ3DSuite 2.50");
    for (int id = 6040; id <= 6044; ++id)
        EXPECT_FALSE(MenuEnabled(id)) << id;
}

TEST_F(GrabControlTest, SharpnessInfoDialog) {
    platform::clock::VirtualClockScope clock(1000);
    Command(6053, 1);
    vz3dsuite::ImageInfoDialog* dialog = frame->GetImageInfoDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetLaplaceText(), "Peak0 Laplace: 0000");
    Command(6007);
    frame->GetGrabberThread()->ResetFrameRate();
    Frames(2);
    clock.advance(1001);
    Tick();
    EXPECT_EQ(dialog->GetLaplaceText(), "Peak0 Laplace: 0"); // a uniform frame
    EXPECT_EQ(dialog->GetVertDifText(), "Peak0 VertDif: 0");
    EXPECT_EQ(dialog->GetStdDevText(), "Peak0 StdDev: 2");
    dialog->Close();
    wxTheApp->ProcessPendingEvents();
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_FALSE(frame->IsSharpnessInfoShown());
    Command(6053, 1);
    EXPECT_EQ(frame->GetImageInfoDialog(), dialog);
    EXPECT_TRUE(dialog->IsShown());
}

// A picture of the live view as its paint draws it: cyan crosshairs, red peak points of F2 (by
// row) and F3 (by column), red profile curves of F4.
TEST_F(GrabControlTest, LiveViewOverlayPixels) {
    vz3dsuite::MainFrameView* view = frame->GetLiveView(0);
    orv3d::Frame grey(64, 48, 1, ORV3D_DATATYPE_UINT8);
    const vz3dsuite::PlaneAccess plane(grey, 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            *const_cast<char*>(plane.at(x, y)) = 60;
    view->SetFrame(grey, false);
    view->Scroll(0, 0);
    view->crosshairsOn = true;
    view->crosshairH1 = 5;
    view->crosshairH2 = -100;
    view->crosshairV = 7;
    std::vector<float> byRow(48, 0.0f), byColumn(64, 0.0f);
    byRow[30] = 40.0f;
    byColumn[50] = 20.0f;
    view->SetPeakPositions(byRow, 0);
    view->SetPeakPositions(byColumn, 1);
    std::vector<float> profile(64, 0.0f);
    for (int x = 20; x < 30; ++x)
        profile[static_cast<size_t>(x)] = 40.0f;
    view->SetProfile(profile, 0, wxColour(255, 0, 0));
    wxBitmap picture(100, 80, 24);
    wxImage image;
    {
        wxMemoryDC dc(picture);
        view->Paint(dc, wxSize(100, 80));
        dc.SelectObject(wxNullBitmap);
        image = picture.ConvertToImage();
    }
    const auto rgb = [&](int x, int y) {
        return std::array<int, 3>{image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
    };
    using C = std::array<int, 3>;
    EXPECT_EQ(rgb(20, 5), (C{0, 255, 255}));  // horizontal crosshair
    EXPECT_EQ(rgb(7, 30), (C{0, 255, 255}));  // vertical crosshair
    EXPECT_EQ(rgb(40, 30), (C{255, 0, 0}));   // F2: row 30's peak at column 40
    EXPECT_EQ(rgb(50, 20), (C{255, 0, 0}));   // F3: column 50's peak at row 20
    EXPECT_EQ(rgb(25, 40), (C{255, 0, 0}));   // F4: the profile curve at row 40
    EXPECT_EQ(rgb(30, 10), (C{60, 60, 60}));  // the image
    EXPECT_EQ(rgb(90, 70), (C{0, 0, 0}));     // beyond it
    EXPECT_EQ(rgb(20, 47 + 1), (C{0, 0, 0})); // no crosshair below the image
}

} // namespace
