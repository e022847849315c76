// Grab control of the main frame: Config & Grab, Grab, Freeze and the one stop routine, the
// reaction to camera property and geometry changes, the two choices, the pixel read-out and
// the GigE camera commands.
#include <chrono>
#include <thread>

#include <wx/combobox.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "orv3d/client/frame.h"
#include "orv3d/client/profile.h"
#include "plane_access.h"
#include "vz3dcam/camera.h"
#include "vz3dsuite/blank_frame.h"
#include "vz3dsuite/camera_creation.h"
#include "vz3dsuite/grab_dialog.h"
#include "vz3dsuite/grab_hint.h"
#include "vz3dsuite/grabber_thread.h"
#include "vz3dsuite/handler_guard.h"
#include "vz3dsuite/live_status.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/main_frame_view.h"
#include "vz3dsuite/port_list.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/suite_events.h"
#include "vz3dsuite/working_directory.h"

namespace vz3dsuite {

namespace {

constexpr int kFileInterface = 2;
constexpr int kGigEInterface = 1;
// Zero-based place of the Windows Peak1 menu in the bar; ShowPeak1Group looks for the menu there
// and nowhere else, so the number of menus in front of it has to stay at five.
constexpr int kWindowsPeak1Position = 5;

std::string CameraName(vz3dcam::Camera& camera) {
    char name[41] = {0};
    camera.get_property_s("CameraName", name, sizeof name);
    return name;
}

void ShowGrabError(wxWindow* parent, const wxString& text) {
    GetPrompts().MessageBox(text, _("Error Loading Grabber Driver"), wxOK | wxICON_ERROR, parent);
}

// A grab that failed because its port could not be opened (the device is missing, the user may
// not open it, another program holds it): the driver loaded and the camera was never asked, so
// the box tells the port and what stands in its way, and nothing of a time-out or of grabbing
// again, which would not help. False for any other failure.
bool ShowUnopenedPort(wxWindow* parent, const std::string& error, int port) {
    // Port -1 stands for an input that is not a port. rfind with position 0 tests for a prefix, so
    // a driver error worded differently goes to the caller's general box.
    if (port < 0 || error.rfind("Failed vzDeviceOpen on port", 0) != 0)
        return false;
    const PortTexts texts = ReadPortTexts(port);
    if (PortInUseHint(port, texts).empty() && PortNotOpenedHint(port, texts).empty())
        return false;
    const std::string text = GrabFailureHint(error, port, texts);
    if (text.empty())
        return false;
    GetPrompts().MessageBox(wxString::FromUTF8(text), _("Camera Port Could Not Be Opened"),
                            wxOK | wxICON_ERROR, parent);
    return true;
}

} // namespace

int MainFrame::ModeSelection() const {
    return modeChoice != nullptr ? modeChoice->GetSelection() : 0;
}

// FindItem comes before IsChecked because wxMenuBar asserts on an id it does not hold, and the
// Windows Peak1 menu is out of the bar at times. An item that is not found counts as unchecked.
bool MainFrame::IsMenuChecked(int id) const {
    const wxMenuBar* bar = GetMenuBar();
    return bar != nullptr && bar->FindItem(id) != nullptr && bar->IsChecked(id);
}

// For settings the connected camera type may not have: without a camera, or when the read throws,
// the result is 0. Use get_property_i directly where a failure has to be reported.
int32_t MainFrame::ReadOrZero(const char* name) {
    try {
        return camera ? camera->get_property_i(name) : 0;
    } catch (...) {
        return 0;
    }
}

// Shows or hides the peak 1 part of the live area and moves its menu in or out of the bar.
// Repeating a call with the same value leaves the menu alone.
void MainFrame::ShowPeak1Group(bool show) {
    if (liveImageSizer == nullptr)
        return;
    liveImageSizer->Show(peak1Sizer, show);
    liveImageSizer->Layout();
    wxMenuBar* bar = GetMenuBar();
    if (bar == nullptr)
        return;
    const bool inBar = bar->GetMenuCount() > kWindowsPeak1Position &&
                       bar->GetMenuLabel(kWindowsPeak1Position) == _("&Windows Peak1");
    if (show && !inBar) {
        // The bar owns a menu while it holds it, so ownership is released on insertion and taken
        // back from Remove below; two owners would delete the menu twice.
        bar->Insert(kWindowsPeak1Position, windowsPeak1MenuOwned.release(), _("&Windows Peak1"));
    } else if (!show && inBar) {
        windowsPeak1MenuOwned.reset(bar->Remove(kWindowsPeak1Position));
    }
}

void MainFrame::SetTitleFor(bool withGrabbing) {
    std::string name;
    if (camera && camera->get_iface() != kFileInterface)
        name = CameraName(*camera);
    SetTitle(
        wxString::FromUTF8(WindowTitle(wxTheApp->GetAppName().utf8_string(), name, withGrabbing)));
}

// Serves Config & Grab and plain Grab, told apart by the event id. Both build the dialog, but
// plain Grab does not show it and uses its values as constructed. Cancelling returns before the
// camera is touched, so the earlier one is kept. A failure is reported first and then ends in
// StopGrabbing, which puts the commands back.
void MainFrame::OnConfigAndGrab(wxCommandEvent& event) {
    // A file box with wxFD_CHANGE_DIR, such as the one in SaveGigEConfiguration, moves the working
    // directory of the whole process, so it is set again before a grab.
    SetWorkingDirectoryToExecutable();
    std::unique_ptr<GrabDialog> dialog;
    const bool configure = event.GetId() == cmd::kConfigAndGrab;
    try {
        dialog = std::make_unique<GrabDialog>(this);
        if (configure) {
            if (GetPrompts().ShowModal(*dialog) != wxID_OK)
                return;
            camera.reset();
            EnableCameraCommands(false);
            EnableModeControls(false);
            EnableRegionOfInterest(false);
        }
        wxBusyCursor busy;
        StartGrab(*dialog, event.GetId());
    } catch (const std::exception& e) {
        // The dialog is null if its own construction threw, hence the test before it is asked.
        // Inputs other than a port give -1, and no port hint is looked up for them.
        const int port = dialog && dialog->GetInputKind(0) == kInputPort ? dialog->GetPort(0) : -1;
        if (!ShowUnopenedPort(this, e.what(), port)) {
            const std::string hint =
                port >= 0 ? GrabFailureHint(e.what(), port, ReadPortTexts(port)) : std::string();
            ShowGrabError(
                this, wxString::Format(_("Error loading the frame grabber driver: %s. %s"
                                         "Please consider stopping and grabbing again"),
                                       wxString::FromUTF8(e.what()),
                                       hint.empty() ? wxString() : wxString::FromUTF8(hint + " ")));
        }
        StopGrabbing();
    } catch (...) {
        ShowGrabError(this, _("There was an error loading the driver"));
        StopGrabbing();
    }
}

void MainFrame::StartGrab(GrabDialog& dialog, int) {
    EnableGrabCommands(false);
    EnableSaveFrameCommands(false);
    factorG = dialog.GetFactorG();
    factorU = dialog.GetFactorU();
    factorV = dialog.GetFactorV();
    UpdateMapWindows();
    Update3DWindows();
    newData0 = newData1 = false;

    if (!camera) {
        camera = CreateCameraFromGrabSettings(dialog, cameraPort);
        cameraType = camera->get_type();
        if (dialog.GetInputKind(0) == kInputImageFile) {
            GrabSingleFile(dialog.GetTimeout(0));
            return;
        }
        if (camera->get_iface() == kGigEInterface)
            gigeDriverFlag =
                SelectsOwnGigEDriver(std::string(dialog.GetGrabberParameter(0).mb_str(wxConvLibc)));
        geometry = grabGeometry = read_geometry(*camera);
        absCoordinate0 = absCoordinate1 = 0;
    } else if (camera->get_iface() == kFileInterface) {
        // An image-file camera refuses the property reads below: grab its one frame again.
        GrabSingleFile(dialog.GetTimeout(0));
        return;
    } else {
        camera->sync_config();
    }

    const int iface = camera->get_iface();
    int mode = 1;
    if (iface == 0 || iface == kGigEInterface) {
        mode = camera->get_property_i("PeakDetector.Mode");
        modeChoice->SetSelection(mode);
        if (mode == 0)
            peakCountChoice->Enable(false);
    }
    // Types 2 to 5 in a mode other than 0 take the height from the peak 0 property, the rest from
    // the window. UpdateLiveImage later cuts a two-peak frame by these sizes.
    windowWidth = camera->get_property_i("Window.W");
    windowHeight0 = (cameraType >= 2 && cameraType <= 5 && mode != 0)
                        ? camera->get_property_i("Peak0.3DH")
                        : camera->get_property_i("Window.H");
    *blankFrame0 = ZeroFrame(windowWidth, windowHeight0);
    // One peak unless a type 2 or 3 camera in a mode other than 0 reports otherwise. The choice is
    // zero-based: two peaks select entry 1.
    peakCount = 1;
    if ((cameraType == 2 || cameraType == 3) && mode != 0) {
        peakCount = camera->get_property_i("PeakDetector.NrOfPeaks");
        peakCountChoice->SetSelection(peakCount - 1);
        peakCountChoice->Enable(true);
    }
    if (peakCount == 2) {
        ShowPeak1Group(true);
        windowHeight1 = camera->get_property_i("Peak1.3DH");
        *blankFrame1 = ZeroFrame(windowWidth, windowHeight1);
    } else {
        ShowPeak1Group(false);
    }

    // The thread is handed the camera object itself, so the camera has to outlive it;
    // DisconnectCamera therefore stops the grab before it resets the pointer.
    grabberThread = std::make_unique<wxRMGrabberThread>(
        *camera, dialog.GetMaxProfiles(), dialog.GetTimeout(0), true, peakCount, nullptr, 0);
    roiPending0 = roiPending1 = false;
    grabberThread->ResetFrameRate();
    if (geometry.showRoi) {
        liveView0->SetRoi(geometry, 0);
        roiShown = true;
    } else {
        roiShown = false;
    }
    grabbing = true;
    PostGrabStateToCameraDialogs();
    if (iface == kGigEInterface)
        EnableCameraCommands(true);
    EnableFreeze(true);
    EnableModeControls(false);
    EnableRegionOfInterest(true);
    SetTitleFor(true);
    grabberThread->Create();
    grabberThread->Run();
}

// One frame of an image-file camera, without a thread. The wait is bounded by the grab's
// time-out: a file that never arrives ends in the time-out's error, not a hung window.
void MainFrame::GrabSingleFile(int32_t timeoutMs) {
    modeChoice->SetSelection(1);
    camera->grab();
    camera->wait(timeoutMs);
    *liveFrame = camera->get_frame(false).copy();
    // A negative length is taken as 0, since the cast to size_t would turn it into a huge size.
    // For -1 the buffer stays empty and no profile is fetched.
    profile0.assign(static_cast<size_t>(std::max(camera->get_profile_length(), 0)), 0.0f);
    if (!profile0.empty()) {
        orv3d::Profile profile(profile0.data(), static_cast<int32_t>(profile0.size()));
        camera->get_profile(profile, true, 0);
    }
    camera->freeze();
    RefreshLiveView(true);
    EnableGrabCommands(true);
    EnableFreeze(false);
    EnableSaveFrameCommands(true);
}

// Ends a grab and brings the controls to the idle state. It is also the clean-up after a failed
// start, so it copes with a missing thread and a missing camera. It returns once the thread has
// ended.
void MainFrame::StopGrabbing() {
    // Without a grab there is no setup to finish: its clusters would be dropped for good.
    EndRoiSetupState();
    // Moving the thread into a local empties the member first. Handlers that run during the wait
    // then find no grab: OnCameraPropertyChanged returns, and a nested stop skips this block
    // instead of waiting for the same thread twice.
    if (std::unique_ptr<wxRMGrabberThread> thread = std::move(grabberThread)) {
        thread->RequestStop();
        // A stalled camera holds the loop in its wait up to the grab's time-out: meanwhile the
        // windows keep painting (no user input or timer ticks are taken).
        while (thread->IsAlive()) {
            if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
                loop->YieldFor(wxEVT_CATEGORY_UI);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The thread is joinable, so Wait is needed even after IsAlive turned false, to release
        // it; the object is destroyed after that.
        thread->Wait();
        *liveFrame = liveFrame->copy();
        *liveFrame1 = liveFrame1->copy();
        thread.reset();
        if (wxStatusBar* bar = GetStatusBar())
            bar->SetStatusText(wxString::FromUTF8(ZoomStatus(liveView0->GetZoom())), 0);
        // With 3D data only, OnTimer did not refill liveFrame, so the blank view is left as it is.
        // Passing false below keeps the coordinate settings read earlier instead of asking the
        // camera again.
        if (!threeDOnly) {
            UpdateLiveImage(GetDisplayFrame());
            if (ModeSelection() == 1)
                RefreshLiveView(false);
        }
    }
    grabbing = false;
    PostGrabStateToCameraDialogs();
    EnableGrabCommands(true);
    EnableFreeze(false);
    EnableSaveFrameCommands(true);
    if (camera) {
        const int iface = camera->get_iface();
        if (iface == 0 || iface == kGigEInterface)
            EnableModeControls(true);
        if (iface == kGigEInterface)
            EnableCameraCommands(true);
    } else {
        EnableModeControls(false);
    }
    SetTitleFor(false);
}

void MainFrame::OnFreeze(wxCommandEvent&) {
    wxBusyCursor busy;
    StopGrabbing();
}

// Applies a changed camera property to a running grab: park the loop, sync, resume, so that the
// two do not work on the camera at once. Events for another port, without a thread or during the
// ROI setup are ignored.
void MainFrame::OnCameraPropertyChanged(wxCommandEvent& event) {
    if (event.GetInt() != cameraPort || !grabberThread || geometry.roiSetup)
        return;
    grabberThread->Pause();
    try {
        camera->sync_config();
    } catch (const std::exception& e) {
        // The loop stays parked until the user stops and grabs again.
        GetPrompts().MessageBox(wxString::Format(_("Could not reconfigure the frame grabber: %s. "
                                                   "Please consider stopping and grabbing again"),
                                                 wxString::FromUTF8(e.what())),
                                _("Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    grabberThread->Resume();
}

// Skip lets further handlers see the event. For types 2 and 3 in a mode other than 0 the number of
// peaks is read back from the camera after the mode is written, because the choice must show what
// the camera uses.
void MainFrame::OnPeakDetectorModeSelected(wxCommandEvent& event) {
    event.Skip();
    if (!camera)
        return;
    const int s = event.GetSelection();
    RunGuarded({_("Error"), _("Could not change the peak detector mode: %s"), this}, [&] {
        const int iface = camera->get_iface();
        if (iface != 0 && iface != kGigEInterface)
            return;
        camera->set_property_i("PeakDetector.Mode", s);
        if ((cameraType == 2 || cameraType == 3) && s != 0) {
            peakCount = camera->get_property_i("PeakDetector.NrOfPeaks");
            peakCountChoice->SetSelection(peakCount - 1);
            peakCountChoice->Enable(true);
            if (peakCount == 2)
                ShowPeak1Group(true);
        } else {
            peakCountChoice->Enable(false);
            ShowPeak1Group(false);
        }
    });
}

void MainFrame::OnPeakCountSelected(wxCommandEvent& event) {
    event.Skip();
    if (!camera)
        return;
    // Zero-based entry, one less than the number of peaks. If entry 1 is chosen while the moving
    // ROI is on, s drops to 0: the camera gets 1 peak, peakCount becomes 1 and the peak 1 group is
    // hidden.
    int s = event.GetSelection();
    RunGuarded({_("Error"), _("Could not change the number of peaks: %s"), this}, [&] {
        if (camera->get_iface() != kGigEInterface || (cameraType != 2 && cameraType != 3))
            return;
        movingRoi = ReadOrZero("Peak0_EnMovingROI");
        if (movingRoi != 0) {
            // The moving ROI allows one peak only.
            peakCountChoice->SetSelection(0);
            s = 0;
        }
        camera->set_property_i("PeakDetector.NrOfPeaks", s + 1);
        peakCount = s + 1;
        ShowPeak1Group(s == 1);
    });
}

void MainFrame::OnCameraGeometryChanged(wxCommandEvent& event) {
    // The downcast is unchecked, so this handler may be bound only to events that are posted as
    // wxGeometryEvent.
    const CameraGeometry record = static_cast<wxGeometryEvent&>(event).GetGeometry();
    if (record.showRoi) {
        liveView0->SetRoi(record, 0);
        roiShown = true;
    } else {
        roiShown = false;
    }
    geometry = record;
    wxQueueEvent(liveView0,
                 new wxGeometryEvent(wxEVT_GEOMETRY_UPDATE, kGeometryFromMainFrame, geometry));
}

void MainFrame::OnPixelInfo(wxCommandEvent&) {
    const int32_t fw = liveFrame->get_width(), fh = liveFrame->get_height();
    const PixelReadout r =
        LivePixelReadout(ModeSelection(), peakCount, grabGeometry, liveView0->pixelX,
                         liveView0->pixelY, liveView1->pixelX, liveView1->pixelY, fw, fh);
    const int value =
        r.kind == PixelReadout::kValue ? PlaneAccess(*liveFrame, 0).byte(r.sampleX, r.sampleY) : 0;
    if (wxStatusBar* bar = GetStatusBar())
        bar->SetStatusText(wxString::FromUTF8(PixelText(r, value)), 1);
}

void MainFrame::OnGigECommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == cmd::kGigESave) {
        SaveGigEConfiguration();
        return;
    }
    if (id == cmd::kGigEDisconnect) {
        DisconnectCamera();
        return;
    }
    if (!camera)
        return;
    // The window number is the distance from kGigEDevice, which itself opens window 0; the command
    // ids have to stay consecutive and in the order of the camera's windows.
    RunGuarded({_("Error"), _("Could not show the camera window: %s"), this},
               [&] { camera->show_window(id - cmd::kGigEDevice); });
}

void MainFrame::SaveGigEConfiguration() {
    const wxString chosen = GetPrompts().FileSelector(
        _("Enter the File Name To Save"), wxEmptyString, wxEmptyString, wxEmptyString,
        _("Dozive Config File (*.pvcfg)|*.pvcfg|All Files (*.*)|*.*"),
        wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR, this);
    if (chosen.empty() || !camera)
        return;
    const std::string path = WithDefaultExtension(std::string(chosen.mb_str(wxConvLibc)), "pvcfg");
    try {
        camera->save_config_file(path.c_str());
    } catch (...) {
        GetPrompts().MessageBox(_("There was an error saving the Dozive configuration file"),
                                _("Error Saving File"), wxOK | wxICON_ERROR, nullptr);
    }
}

// The order matters: StopGrabbing ends the thread while the camera still exists, and for a GigE
// camera it enables the mode controls and camera commands, so switching them off has to come after
// it.
void MainFrame::DisconnectCamera() {
    StopGrabbing();
    camera.reset();
    EnableCameraCommands(false);
    modeChoice->Enable(false);
    peakCountChoice->Enable(false);
    EnableRegionOfInterest(false);
    SetTitle(wxTheApp->GetAppName());
}

} // namespace vz3dsuite
