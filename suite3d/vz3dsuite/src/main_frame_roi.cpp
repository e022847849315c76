// The main frame's region-of-interest setup: the whole sensor is opened while the user draws
// the window in the live view; leaving writes the drawn window, reads back what the camera took
// and tells when it differs. Commands 6001 (check item) and 6002 (peak-1 tool row).
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "orv3d/client/frame.h"
#include "platform/clock.h"
#include "vz3dcam/camera.h"
#include "vz3dsuite/blank_frame.h"
#include "vz3dsuite/camera_creation.h"
#include "vz3dsuite/grab_dialog.h"
#include "vz3dsuite/grabber_thread.h"
#include "vz3dsuite/handler_guard.h"
#include "vz3dsuite/live_status.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/main_frame_view.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/roi_setup.h"
#include "vz3dsuite/suite_events.h"
#include "vz3dsuite/working_directory.h"

namespace vz3dsuite {

namespace {

// Moves the camera between its grab window and its full limits, with geometry.roiSetup as the
// state: SetUpRegionOfInterest ignores a request that would not change it. Entering saves the
// camera's window in roiRestore; the live view then posts drawn rectangles, which
// OnViewGeometryChanged clips and stores in geometry and peak1Geometry. Leaving writes these and
// takes what is read back as the new grab geometry. When either step throws, RecoverFromRoiFailure
// writes roiRestore back or stops the grab. Once the grabber thread exists, camera settings are
// written only between its Pause and Resume.
constexpr int kGigEInterface = 1;
// Waited in EnterRoiSetup between switching the moving ROI off and reading the window, in
// milliseconds.
constexpr uint64_t kMovingRoiSettleMs = 500;

CommandErrorBox RoiErrorBox(wxWindow* parent) {
    return {_("Error"), _("The region of interest could not be set up: %s"), parent};
}

} // namespace

// Only camera types 2 and 3 are asked. Other types, a missing camera and a failed read all count
// as one peak, the last after its error box.
int32_t MainFrame::RoiPeakCount() {
    if (cameraType != 2 && cameraType != 3)
        return 1;
    int32_t peaks = 1;
    RunGuarded(RoiErrorBox(this),
               [&] { peaks = camera ? camera->get_property_i("PeakDetector.NrOfPeaks") : 1; });
    return peaks;
}

// Either control may lack the item, so both are looked up first. Setting the check from code
// raises no command event in wx, so this cannot start OnRegionOfInterest again.
void MainFrame::CheckRegionOfInterest(bool on) {
    if (wxMenuBar* bar = GetMenuBar())
        if (bar->FindItem(cmd::kRegionOfInterest) != nullptr)
            bar->Check(cmd::kRegionOfInterest, on);
    if (wxToolBar* tools = ToolRowOf(cmd::kRegionOfInterest))
        tools->ToggleTool(cmd::kRegionOfInterest, on);
}

// Leaves the outline in the view as it is when the record says not to show it; only roiShown
// follows in both cases.
bool MainFrame::ShowRoiInView(const CameraGeometry& record, int peak) {
    roiShown = record.showRoi;
    if (record.showRoi)
        liveView0->SetRoi(record, peak);
    return roiShown;
}

// With two peaks the peak-1 controls are hidden before the setup starts and come back only after
// leaving has written the window, so they are not available while peak 0 is drawn.
void MainFrame::OnRegionOfInterest(wxCommandEvent& event) {
    const bool enter = event.IsChecked();
    roiPeakCount = RoiPeakCount();
    if (roiPeakCount == 1) {
        SetUpRegionOfInterest(enter, 0);
    } else if (roiPeakCount == 2 && enter) {
        peakCount = 1;
        ShowPeak1Group(false);
        SetUpRegionOfInterest(true, 0);
    } else if (roiPeakCount == 2) {
        SetUpRegionOfInterest(false, 0);
        ShowPeak1Group(true);
        peakCount = 2;
    }
}

// Enters with peak1 set to 1, which ends up in roiPeak1 and makes the mouse draw the rows of peak
// 1 instead of the window of peak 0.
void MainFrame::OnRegionOfInterestCommand(wxCommandEvent&) {
    roiPeakCount = RoiPeakCount();
    peakCount = 1;
    ShowPeak1Group(false); // also takes "&Windows Peak1" out of the menu bar
    SetUpRegionOfInterest(true, 1);
}

// A request that matches the current state leaves done true and touches nothing, so neither a
// second enter nor a second leave reaches the camera.
void MainFrame::SetUpRegionOfInterest(bool enter, int32_t peak1) {
    wxBusyCursor busy;
    bool done = true;
    if (enter && !geometry.roiSetup)
        done = RunGuarded(RoiErrorBox(this), [&] { EnterRoiSetup(peak1); });
    else if (!enter && geometry.roiSetup)
        done = RunGuarded(RoiErrorBox(this), [&] { LeaveRoiSetup(); });
    if (!done)
        RecoverFromRoiFailure();
}

// Cannot know which step threw, so it first ends the setup state, then writes the saved window
// back. The grab is reported as running only if that succeeds; otherwise it is stopped.
void MainFrame::RecoverFromRoiFailure() {
    geometry.roiSetup = true; // whatever step failed, the state ends below
    EndRoiSetupState();
    const bool restore = roiRestoreValid && grabberThread != nullptr && camera != nullptr;
    // Cleared only now, because EndRoiSetupState above still needs it to choose its geometry.
    roiRestoreValid = false;
    if (!restore || !RunGuarded(RoiErrorBox(this), [&] {
            grabberThread->Pause();
            write_geometry(*camera, roiRestore);
            if (roiRestore.restoreMovingRoi) {
                camera->set_property_i("Peak0_EnMovingROI", 1);
                movingRoi = 1;
            }
            camera->sync_config();
            grabberThread->Resume();
        })) {
        StopGrabbing();
        return;
    }
    geometry = grabGeometry = roiRestore;
    // The flag matters only between entering and leaving; the moving ROI itself is already on
    // again here.
    geometry.restoreMovingRoi = grabGeometry.restoreMovingRoi = false;
    // The queue takes ownership of the event and delivers it later from the event loop, so the
    // view still has its old geometry when this function returns.
    wxQueueEvent(liveView0,
                 new wxGeometryEvent(wxEVT_GEOMETRY_UPDATE, kGeometryFromMainFrame, geometry));
    PostGeometryToCameraDialogs();
    grabbing = true;
    PostGrabStateToCameraDialogs();
    SetTitleFor(true);
    EnableGrabCommands(false);
    EnableFreeze(true);
    EnableSaveFrameCommands(false);
    EnableModeControls(false);
}

// Resets the frame's records, outlines and check marks without touching the camera; the caller has
// to deal with that.
void MainFrame::EndRoiSetupState() {
    if (!geometry.roiSetup)
        return;
    // If entering failed before the camera's window was read, the geometry of the last grab is the
    // best one left.
    geometry = roiRestoreValid ? roiRestore : grabGeometry;
    geometry.roiSetup = geometry.showRoi = geometry.restoreMovingRoi = false;
    geometry.roiPeak1 = 0;
    roiPending0 = roiPending1 = false;
    CameraGeometry none = geometry;
    none.x = none.y = none.width = none.height = 0;
    liveView0->SetRoi(none, 0);
    liveView0->SetRoi(none, 1);
    roiShown = false;
    CheckRegionOfInterest(false);
    wxQueueEvent(liveView0,
                 new wxGeometryEvent(wxEVT_GEOMETRY_UPDATE, kGeometryFromMainFrame, geometry));
    PostGeometryToCameraDialogs();
}

// Returns without entering when the input is an image file; geometry.roiSetup then stays false and
// no error is raised.
void MainFrame::EnterRoiSetup(int32_t peak1) {
    // Otherwise a failure before the window is read below would write back the record of an
    // earlier setup.
    roiRestoreValid = false;
    SetWorkingDirectoryToExecutable();
    // Not shown to the user here; it is only asked for the grab settings.
    const auto dialog = std::make_unique<GrabDialog>(this);
    if (dialog->GetInputKind(0) == kInputImageFile) {
        GetPrompts().MessageBox(_("Cannot configure ROI while grabbing from frame"),
                                _("Invalid Operation"), wxOK | wxICON_ERROR, this);
        // The item checked itself when it was clicked, so the refusal has to take the mark away.
        CheckRegionOfInterest(false);
        return;
    }
    SetTitleFor(false);
    SetTitle(GetTitle() + _(" - ROI Setup"));
    EnableGrabCommands(false);
    EnableFreeze(false);
    EnableSaveFrameCommands(false);
    EnableModeControls(false);

    // A running grab keeps its thread and camera. Otherwise both are made from the grab settings,
    // so that there is a live picture to draw on.
    if (!grabberThread) {
        if (!camera) {
            camera = CreateCameraFromGrabSettings(*dialog, cameraPort);
            cameraType = camera->get_type();
            if (camera->get_iface() == kGigEInterface) {
                gigeDriverFlag = SelectsOwnGigEDriver(
                    std::string(dialog->GetGrabberParameter(0).mb_str(wxConvLibc)));
                EnableCameraCommands(true);
            }
        }
        grabberThread = std::make_unique<wxRMGrabberThread>(*camera, dialog->GetMaxProfiles(),
                                                            dialog->GetTimeout(0), true,
                                                            roiPeakCount, nullptr, 0);
        grabberThread->Create();
        grabberThread->Run();
    }
    grabberThread->Pause();
    roiLimits = get_roi_limits(*camera, roiPeakCount);
    roiLimits.port = cameraPort;
    movingRoi = ReadOrZero("Peak0_EnMovingROI");
    // Off for the whole setup. restoreMovingRoi remembers that it was on, and LeaveRoiSetup or the
    // recovery switches it back on.
    if (movingRoi != 0) {
        camera->set_property_i("Peak0_EnMovingROI", 0);
        platform::clock::sleep_ms(kMovingRoiSettleMs);
    }
    // Has to be read before the limits are written below, because after that the camera no longer
    // holds the user's window.
    CameraGeometry w = read_geometry(*camera);
    // Copied before the setup flags are set in w, so restoring it does not bring the setup state
    // back.
    roiRestore = w;
    roiRestore.restoreMovingRoi = movingRoi != 0;
    roiRestoreValid = true;
    w.roiSetup = true;
    w.showRoi = true;
    w.roiPeak1 = peak1;
    w.restoreMovingRoi = movingRoi != 0;
    // The camera opens its whole ROI limits while the window is drawn.
    write_geometry(*camera, roiLimits);
    camera->sync_config();
    grabberThread->Resume();
    CheckRegionOfInterest(true);

    geometry = w;
    if (geometry.mode == 0)
        geometry.mode = 1;
    // The view may not have a scroll range for the larger frame yet, so the offset is left pending
    // and ApplyPendingScroll uses it after a paint.
    if (w.x > 0) {
        liveView0->pendingScrollXSet = true;
        liveView0->pendingScrollX = w.x;
    }
    if (w.y > 0) {
        liveView0->pendingScrollYSet = true;
        liveView0->pendingScrollY = w.y;
    }
    liveView0->SetFocus();
    liveView0->roiSensorHeight = roiLimits.sensorHeight;
    roiPending0 = true;
    // The peak-1 record carries its rows in y and height, as peak 0 does; LeaveRoiSetup copies
    // them back to peak1Start and peak1Height.
    if (roiPeakCount == 2) {
        peak1Geometry = w;
        peak1Geometry.y = w.peak1Start;
        peak1Geometry.height = w.peak1Height;
        roiPending1 = true;
    }
    wxQueueEvent(liveView0,
                 new wxGeometryEvent(wxEVT_GEOMETRY_UPDATE, kGeometryFromMainFrame, geometry));
    PostGeometryToCameraDialogs();
}

// The cast holds because PostGeometry sends a wxGeometryEvent. A drawing that is not taken leaves
// both records as they were.
void MainFrame::OnViewGeometryChanged(wxCommandEvent& event) {
    const CameraGeometry drawn = static_cast<wxGeometryEvent&>(event).GetGeometry();
    const RoiDrawing result = ClipDrawnRoi(drawn, geometry, peak1Geometry, roiLimits, roiPeakCount,
                                           liveFrame->get_width(), liveFrame->get_height());
    if (!result.taken)
        return;
    // Draws the clipped rectangle, so the outline shows what is kept and not where the mouse went.
    ShowRoiInView(result.peak0, 0);
    geometry = result.peak0;
    peak1Geometry = result.peak1;
    if (result.showPeak1)
        ShowRoiInView(peak1Geometry, 1);
}

void MainFrame::LeaveRoiSetup() {
    if (roiPeakCount == 2) {
        geometry.peak1Start = peak1Geometry.y;
        geometry.peak1Height = peak1Geometry.height;
    }
    // A grab that stopped meanwhile (or a camera that went) leaves nothing to write: the setup
    // still ends.
    const bool live = grabberThread != nullptr && camera != nullptr;
    // The limits go in as a callback that asks the camera afresh while it is live and otherwise
    // gives those read earlier. Of the result, written goes to the camera, and wanted is kept for
    // the message at the end.
    const RoiToWrite window = RoiOnLeaving(geometry, [&] {
        if (live)
            roiLimits = get_roi_limits(*camera, roiPeakCount);
        return roiLimits;
    });
    if (!window.wanted.showRoi)
        ShowRoiInView(window.wanted, 0);
    CameraGeometry accepted = window.written;
    if (live) {
        grabberThread->Pause();
        write_geometry(*camera, window.written);
        if (roiPeakCount == 2)
            camera->set_property_i("PeakDetector.NrOfPeaks", 2);
        if (window.written.restoreMovingRoi) {
            camera->set_property_i("Peak0_EnMovingROI", 1);
            movingRoi = 1;
        }
        camera->sync_config();
        // What the camera reports counts from here on, not what was asked: if 635 columns were
        // written and 640 read back, 640 sizes the blank frames and becomes the grab geometry.
        accepted = read_geometry(*camera);
        windowWidth = accepted.width;
        windowHeight0 = accepted.height;
        *blankFrame0 = ZeroFrame(windowWidth, windowHeight0);
        if (roiPeakCount == 2) {
            windowHeight1 = accepted.peak1Height;
            *blankFrame1 = ZeroFrame(windowWidth, windowHeight1);
        }
        grabberThread->Resume();
    }
    // Without a live grab, accepted is still the record of the setup, so its flags must be cleared
    // here.
    accepted.roiSetup = false;
    accepted.showRoi = false;
    geometry = grabGeometry = accepted;
    // The new window is in force now. A failure further down stops the grab instead of writing the
    // old window back.
    roiRestoreValid = false;
    CameraGeometry none = accepted;
    none.x = none.y = none.width = none.height = 0;
    liveView0->SetRoi(none, 0);
    liveView0->SetRoi(none, 1);
    roiShown = true;
    wxQueueEvent(liveView0,
                 new wxGeometryEvent(wxEVT_GEOMETRY_UPDATE, kGeometryFromMainFrame, geometry));
    PostGeometryToCameraDialogs();
    CheckRegionOfInterest(false);
    // Returns before the lines below, which use the camera without another check.
    if (!live) {
        StopGrabbing();
        return;
    }
    grabbing = true;
    PostGrabStateToCameraDialogs();
    SetTitleFor(true);
    EnableGrabCommands(false);
    EnableFreeze(true);
    EnableSaveFrameCommands(false);
    EnableModeControls(false);
    const int iface = camera->get_iface();
    if (iface == 0 || iface == kGigEInterface)
        modeChoice->SetSelection(camera->get_property_i("PeakDetector.Mode"));
    const std::string message = RoiUpdatedMessage(accepted, window.wanted);
    if (!message.empty())
        GetPrompts().MessageBox(wxString::FromUTF8(message), _("ROI updated"),
                                wxOK | wxICON_INFORMATION, this);
}

} // namespace vz3dsuite
