// The main frame's region-of-interest setup on the scripted 3D camera interface: entering opens
// the ROI limits, a drawn rectangle becomes the geometry, leaving writes it and reports what the
// camera took; the peak-1 command, the refused image-file input and a grab that stopped
// meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <wx/config.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include "double_fixture.h"
#include "vz3dsuite/configure_camera_dialog.h"
#include "vz3dsuite/grab_dialog.h"
#include "vz3dsuite/grabber_thread.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/main_frame_view.h"
#include "vz3dsuite/suite_events.h"

namespace {

namespace dbl = vz3dcam_double;
namespace cmd = vz3dsuite::cmd;
using vz3dsuite::CameraGeometry;

// Runs a real main frame against the camera double. The double's properties are reached through
// free functions and not through an object of the fixture, so SetUp() writes each value the tests
// rely on again.
class RoiSetupFrameTest : public suite3d_test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // No frames are available at the start, so the grab loop gets one only when a test adds
        // it.
        dbl::SetFramesLeft(0);
        dbl::SetCameraWindow(640, 480, 2);
        for (const char* name : {"Window.X", "Peak0.3DY", "Peak1.3DY", "OffsetY", "Trigger.Source",
                                 "Peak0_EnMovingROI"})
            dbl::SetIntProperty(name, 0);
        // The camera's window before any setup is 64 columns by 48 rows. The tests look for these
        // two numbers when a setup is abandoned or fails.
        dbl::SetIntProperty("Window.W", 64);
        dbl::SetIntProperty("Window.H", 48);
        dbl::SetIntProperty("Peak0.3DH", 48);
        dbl::SetIntProperty("Peak1.3DH", 10);
        // These are the limits that entering the setup opens: 640 columns and 400 rows for peak 0.
        // The rows stop short of the sensor's 480, so a test can tell the two apart.
        dbl::SetIntProperty("Window.W.Max", 640);
        dbl::SetIntProperty("Peak0.3DH.Max", 400);
        dbl::SetIntProperty("HeightMax", 480);
        dbl::SetIntProperty("Height", 480);
        dbl::SetIntProperty("PeakDetector.Mode", 1);
        dbl::SetIntProperty("PeakDetector_Mode", 1);
        dbl::SetIntProperty("PeakDetector.NrOfPeaks", 1);
        dbl::SetTextProperty("CameraName", "Cam3D");
        // Written before the frame is built, so the settings are in place whenever the frame reads
        // them.
        Settings(vz3dsuite::kInputGigE);
        frame = new vz3dsuite::MainFrame();
        frame->Show();
    }
    void TearDown() override {
        // The grab is stopped first, so that no grabber thread is still working on the double
        // while the base fixture is taken down.
        frame->StopGrabbing();
        DialogTest::TearDown();
    }
    // Also called by tests in mid-run to switch the input kind under an existing frame.
    static void Settings(int kind) {
        wxConfigBase* c = wxConfigBase::Get();
        c->Write("/GrabSettings/CameraBType", kind);
        c->Write("/GrabSettings/GrabberParameter", "ip=10.0.0.5");
        c->Write("/GrabSettings/Timeout", 20);
        c->Write("/GrabSettings/MaxProfiles", 4);
        c->Flush();
    }
    // Acts as a click on the ROI item: `checked` true enters the setup and false leaves it. The
    // pending events are run as well, so geometry events the frame has queued for its dialogs are
    // delivered before the caller checks anything.
    void Roi(bool checked) {
        wxCommandEvent e(wxEVT_MENU, cmd::kRegionOfInterest);
        e.SetInt(checked ? 1 : 0);
        frame->ProcessWindowEvent(e);
        wxTheApp->ProcessPendingEvents();
    }
    // The user draws `r` in the live view.
    void Draw(int32_t x, int32_t y, int32_t w, int32_t h) {
        // Starts from the frame's current geometry, so the setup flags and peak-1 fields stay as
        // they are and just the rectangle changes.
        CameraGeometry r = frame->GetGeometry();
        r.x = x;
        r.y = y;
        r.width = w;
        r.height = h;
        vz3dsuite::wxGeometryEvent drawn(vz3dsuite::wxEVT_GEOMETRY_UPDATE,
                                         vz3dsuite::kGeometryFromLiveView, r);
        frame->ProcessWindowEvent(drawn);
    }
    bool Checked() const { return frame->GetMenuBar()->IsChecked(cmd::kRegionOfInterest); }
    // One frame through to the live image (the rectangles are clipped to its size).
    void Frame() {
        // A failed ASSERT returns from this helper alone, not from the test. Callers wrap the call
        // in ASSERT_NO_FATAL_FAILURE to stop there too.
        ASSERT_TRUE(suite3d_test::FramesThroughTheGrabLoop(1));
        ASSERT_TRUE(frame->GetGrabberThread()->HasNewData());
        // The timer is not started. The tick is handed to OnTimer() directly, which moves the
        // grabbed frame into the live image at a known moment.
        wxTimer timer;
        wxTimerEvent tick(timer);
        frame->OnTimer(tick);
        ASSERT_EQ(frame->GetLiveFrame().get_width(), 640);
    }
    vz3dsuite::MainFrame* frame = nullptr;
};

TEST_F(RoiSetupFrameTest, EnteringOpensTheLimitsAndTellsTheCameraDialogs) {
    wxCommandEvent configure(wxEVT_MENU, cmd::kConfigureCamera);
    frame->ProcessWindowEvent(configure);
    vz3dsuite::ConfigureCameraDialog* chooser = frame->GetConfigureCameraDialog();
    ASSERT_NE(chooser, nullptr);
    // Events left over from opening the dialog are delivered before the handler is bound, so
    // `relayed` counts just those of the setup.
    wxTheApp->ProcessPendingEvents();
    std::vector<bool> relayed;
    chooser->Bind(vz3dsuite::wxEVT_GEOMETRY_UPDATE, [&](vz3dsuite::wxGeometryEvent& e) {
        relayed.push_back(e.GetGeometry().roiSetup);
    });

    Roi(true);
    ASSERT_TRUE(prompts.asked.empty()) << prompts.asked.front().message;
    EXPECT_TRUE(frame->GetGeometry().roiSetup);
    EXPECT_TRUE(frame->GetGeometry().showRoi);
    // Geometry and camera differ on purpose during the setup: the geometry keeps the 64 columns as
    // the first rectangle, while the camera delivers its full 640 so that a larger one can be
    // drawn.
    EXPECT_EQ(frame->GetGeometry().width, 64);    // the window the camera had, as drawn first
    EXPECT_EQ(dbl::IntProperty("Window.W"), 640); // the camera opened its limits
    EXPECT_EQ(dbl::IntProperty("Peak0.3DH"), 400);
    EXPECT_NE(frame->GetGrabberThread(), nullptr);
    EXPECT_TRUE(Checked());
    EXPECT_TRUE(frame->GetTitle().EndsWith(" - ROI Setup"));
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(cmd::kFreeze));
    EXPECT_EQ(relayed, std::vector<bool>{true});

    // Entering again changes nothing.
    dbl::SetIntProperty("Window.W", 77);
    Roi(true);
    EXPECT_EQ(dbl::IntProperty("Window.W"), 77);
    EXPECT_EQ(relayed.size(), 1u);
}

// The three cases are a window taken as drawn, one that is widened from 10 to 12 columns, and one
// of 5 by 2 that is too small and becomes the whole limits, 640 by 400. A message is expected only
// when the result differs from the drawing.
TEST_F(RoiSetupFrameTest, LeavingWritesTheDrawnWindowAndTellsAdjustments) {
    const struct {
        int32_t w, h;
        int32_t writtenW, writtenH;
        const char* widthLine; // in the message; null: none
    } cases[] = {
        {200, 100, 200, 100, nullptr},
        {10, 50, 12, 50, "ROI W = 12 (wanted 10)"},
        {5, 2, 640, 400, "ROI W = 640 (wanted 5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        prompts.asked.clear();
        // From the second case on, the setup is entered from a running grab and with the window
        // the previous case wrote.
        Roi(true);
        ASSERT_TRUE(frame->GetGeometry().roiSetup);
        // Must come before Draw(): the rectangle is clipped to the live image's size, so there has
        // to be an image.
        ASSERT_NO_FATAL_FAILURE(Frame());
        Draw(c.w == 5 ? 30 : 0, 0, c.w, c.h);
        Roi(false);
        EXPECT_FALSE(frame->GetGeometry().roiSetup);
        EXPECT_FALSE(Checked());
        EXPECT_EQ(dbl::IntProperty("Window.W"), c.writtenW);
        EXPECT_EQ(dbl::IntProperty("Peak0.3DH"), c.writtenH);
        EXPECT_EQ(frame->GetGeometry().width, c.writtenW);
        EXPECT_TRUE(frame->IsGrabbing());
        EXPECT_TRUE(frame->GetTitle().EndsWith(" - Grabbing"));
        EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(cmd::kFreeze));
        if (c.widthLine == nullptr) {
            EXPECT_TRUE(prompts.asked.empty());
        } else {
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_EQ(prompts.asked[0].caption, "ROI updated");
            EXPECT_NE(prompts.asked[0].message.find(c.widthLine), std::string::npos)
                << prompts.asked[0].message;
        }
    }
}

TEST_F(RoiSetupFrameTest, ThePeak1CommandEntersWithOnePeakShown) {
    // Set before the grab starts, because the peak-1 group is shown for a camera that reports two
    // peaks.
    dbl::SetIntProperty("PeakDetector.NrOfPeaks", 2);
    wxCommandEvent grab(wxEVT_MENU, cmd::kGrab);
    frame->ProcessWindowEvent(grab);
    ASSERT_TRUE(frame->IsPeak1GroupShown());
    wxCommandEvent peak1(wxEVT_MENU, cmd::kRegionOfInterestPeak1);
    frame->ProcessWindowEvent(peak1);
    EXPECT_TRUE(frame->GetGeometry().roiSetup);
    EXPECT_EQ(frame->GetGeometry().roiPeak1, 1);
    // The setup hides the peak-1 group, including its menu, although the camera is configured for
    // two peaks.
    EXPECT_FALSE(frame->IsPeak1GroupShown());
    EXPECT_EQ(frame->GetMenuBar()->FindMenu("&Windows Peak1"), wxNOT_FOUND);
    // Leaving through 6001 with two peaks shows the group again.
    Roi(false);
    EXPECT_FALSE(frame->GetGeometry().roiSetup);
    EXPECT_TRUE(frame->IsPeak1GroupShown());
    // The camera must be back at two peaks after leaving, or later grabs would lack the second
    // one.
    EXPECT_EQ(dbl::IntProperty("PeakDetector.NrOfPeaks"), 2);
}

TEST_F(RoiSetupFrameTest, ImageFileInputIsRefused) {
    // The input kind is changed after the frame was built, so the refusal shows that it is read
    // when the setup is entered.
    Settings(vz3dsuite::kInputImageFile);
    Roi(true);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, "Invalid Operation");
    EXPECT_EQ(prompts.asked[0].message, "Cannot configure ROI while grabbing from frame");
    EXPECT_FALSE(frame->GetGeometry().roiSetup);
    // The menu item must not stay checked after a refusal, or the next click would ask to leave a
    // setup that was never entered.
    EXPECT_FALSE(Checked());
}

// An acquisition error, Freeze's stop routine and a GigE disconnect end the setup: otherwise
// every later cluster would be dropped as one of the setup's.
TEST_F(RoiSetupFrameTest, TheSetupEndsWhenTheGrabStops) {
    const struct {
        const char* how;
        std::function<void(vz3dsuite::MainFrame&)> stop;
    } cases[] = {
        {"acquisition error",
         [](vz3dsuite::MainFrame& f) {
             // The failure is armed before the frame is added. In the other order the grab loop
             // could read the frame successfully first.
             dbl::FailNext("vz3dcam_camera_get_raw_frame", {-305, 0, "Error on frame: port lost"});
             dbl::AddFrames(1);
             // The grabber runs in its own thread, so the test polls until it has something to
             // report, for 20 seconds at the most. The tick below then lets the main thread handle
             // the error.
             const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             while (!f.GetGrabberThread()->HasNewData() && std::chrono::steady_clock::now() < end)
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
             wxTimer timer;
             wxTimerEvent tick(timer);
             f.OnTimer(tick);
         }},
        {"stop routine", [](vz3dsuite::MainFrame& f) { f.StopGrabbing(); }},
        {"GigE disconnect",
         [](vz3dsuite::MainFrame& f) {
             wxCommandEvent e(wxEVT_MENU, cmd::kGigEDisconnect);
             f.ProcessWindowEvent(e);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        prompts.asked.clear();
        // Each round enters from a stopped grab, since the previous one ended with no grabber
        // thread.
        Roi(true);
        ASSERT_TRUE(frame->GetGeometry().roiSetup);
        c.stop(*frame);
        wxTheApp->ProcessPendingEvents();
        EXPECT_FALSE(frame->GetGeometry().roiSetup);
        EXPECT_FALSE(frame->GetGeometry().showRoi);
        EXPECT_EQ(frame->GetGeometry().width, 64); // the window from before the setup
        EXPECT_FALSE(Checked());
        EXPECT_FALSE(frame->IsGrabbing());
        EXPECT_EQ(frame->GetGrabberThread(), nullptr);
        // Leaving afterwards has nothing to do and writes nothing.
        dbl::SetIntProperty("Window.W", 91);
        prompts.asked.clear();
        Roi(false);
        EXPECT_EQ(dbl::IntProperty("Window.W"), 91);
        EXPECT_TRUE(prompts.asked.empty());
        // Puts the starting width back, because the next round expects 64 as the window from
        // before its setup.
        dbl::SetIntProperty("Window.W", 64);
    }
}

// The full ROI limits end at the sensor's last row; the 2D rows after them would lie one past
// the properties' own maximum, which the camera refuses.
TEST_F(RoiSetupFrameTest, EveryWriteStaysWithinThePropertysLimits) {
    // With 2048 rows the last row is 2047. The height may therefore reach 2048 while a start row
    // may not go beyond 2047.
    dbl::SetIntProperty("Peak0.3DH.Max", 2048);
    dbl::SetIntProperty("HeightMax", 2048);
    for (const char* name : {"Peak0.2DY.Max", "Peak1.2DY.Max", "Peak0.3DY.Max", "Peak1.3DY.Max"})
        dbl::SetIntProperty(name, 2047);
    dbl::SetIntProperty("Peak0.3DH.Min", 1);
    Roi(true);
    ASSERT_TRUE(prompts.asked.empty()) << prompts.asked.front().message;
    ASSERT_TRUE(frame->GetGeometry().roiSetup);
    EXPECT_EQ(dbl::IntProperty("Peak0.3DH"), 2048);
    // The start row of the 2D part has to end at its maximum, 2047, even though the 3D rows
    // already fill the sensor.
    EXPECT_EQ(dbl::IntProperty("Peak0.2DY"), 2047);
    EXPECT_NE(frame->GetGrabberThread(), nullptr);
    // Nothing was drawn, so leaving writes the 64 by 48 window again and there is no adjustment to
    // report.
    Roi(false);
    EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front().message;
    EXPECT_EQ(dbl::IntProperty("Peak0.3DH"), 48);
    // With a window of 48 rows from row 0 the start row is 49, far below the maximum, so the limit
    // does not touch it.
    EXPECT_EQ(dbl::IntProperty("Peak0.2DY"), 49);
    EXPECT_TRUE(frame->IsGrabbing());
}

// A write the camera refuses, entering or leaving: the error is shown, the window from before
// the setup goes back and the grab goes on.
TEST_F(RoiSetupFrameTest, ARefusedWritePutsTheOldWindowBackAndGrabs) {
    for (const bool entering : {true, false}) {
        SCOPED_TRACE(entering ? "entering" : "leaving");
        prompts.asked.clear();
        // To test leaving, the setup must first be entered without trouble, so the failure is
        // armed after that.
        if (!entering) {
            Roi(true);
            ASSERT_TRUE(frame->GetGeometry().roiSetup);
        }
        dbl::FailNext("vz3dcam_camera_set_property_i", {0, -1, "write refused"});
        // `entering` is also the direction of the click, so the armed failure hits the very step
        // the round is about.
        Roi(entering);
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].caption, "Error");
        EXPECT_FALSE(frame->GetGeometry().roiSetup);
        EXPECT_FALSE(Checked());
        // The refusal hits one write, so the writes that restore the old window go through and the
        // camera itself is back at 64 by 48, not just the frame's record.
        EXPECT_EQ(dbl::IntProperty("Window.W"), 64);
        EXPECT_EQ(dbl::IntProperty("Peak0.3DH"), 48);
        EXPECT_EQ(frame->GetGeometry().width, 64);
        EXPECT_TRUE(frame->IsGrabbing());
        EXPECT_NE(frame->GetGrabberThread(), nullptr);
        EXPECT_TRUE(frame->GetTitle().EndsWith(" - Grabbing"));
        EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(cmd::kFreeze));
    }
}

TEST_F(RoiSetupFrameTest, AFailingCameraEndsInTheErrorBoxAndNoSetup) {
    // Up to 100 writes fail here, so putting the old window back fails as well. That is the
    // difference from the test above, where the grab could go on.
    dbl::FailNext("vz3dcam_camera_set_property_i", {0, -1101, "link lost"}, 100);
    Roi(true);
    ASSERT_FALSE(prompts.asked.empty());
    // Several boxes may appear, as more than one step can fail, so just the last one is checked.
    EXPECT_EQ(prompts.asked.back().caption, "Error");
    EXPECT_FALSE(frame->GetGeometry().roiSetup);
    EXPECT_FALSE(Checked());
    // With the old window not restored there is no grab to continue, and no grabber thread may be
    // left behind.
    EXPECT_EQ(frame->GetGrabberThread(), nullptr);
}

} // namespace
