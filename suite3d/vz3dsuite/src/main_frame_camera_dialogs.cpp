// The main frame's side of the camera dialogs: the one modeless "Select Camera", and the modal
// ones that save or load a camera's settings file.
#include "vz3dsuite/configure_camera_dialog.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/suite_events.h"
#include "vz3dsuite/working_directory.h"

namespace vz3dsuite {

void MainFrame::OnConfigureCamera(wxCommandEvent&) {
    SetWorkingDirectoryToExecutable();
    if (configureCameraDialog == nullptr) {
        configureCameraDialog = new ConfigureCameraDialog(0, this, cmd::kConfigureCamera);
        configureCameraDialog->SetIcon(GetIcon());
        // A dialog's destruction does not reach its parent: it blocks event propagation.
        configureCameraDialog->Bind(wxEVT_DESTROY, &MainFrame::OnConfigureCameraDialogDestroyed,
                                    this);
        wxPostEvent(configureCameraDialog->GetEventHandler(),
                    wxGeometryEvent(wxEVT_GEOMETRY_UPDATE, kGeometryFromMainFrame, geometry));
        wxPostEvent(configureCameraDialog->GetEventHandler(),
                    wxGrabStateEvent(wxEVT_GRAB_STATE, cmd::kConfigureCamera, grabbing));
    }
    configureCameraDialog->Show();
    configureCameraDialog->Raise();
}

void MainFrame::OnConfigureCameraDialogDestroyed(wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() == configureCameraDialog)
        configureCameraDialog = nullptr;
}

void MainFrame::OnLoadConfiguration(wxCommandEvent&) {
    SetWorkingDirectoryToExecutable();
    // The dialog destroys itself after the load.
    auto* load = new ConfigureCameraDialog(2, this, wxID_ANY);
    if (GetPrompts().ShowModal(*load) == wxID_OK && configureCameraDialog != nullptr)
        configureCameraDialog->RefreshCameraDialogs();
}

void MainFrame::OnSaveConfiguration(wxCommandEvent&) {
    SetWorkingDirectoryToExecutable();
    auto* save = new ConfigureCameraDialog(1, this, wxID_ANY);
    GetPrompts().ShowModal(*save);
}

void MainFrame::PostGeometryToCameraDialogs() {
    if (configureCameraDialog != nullptr)
        wxPostEvent(configureCameraDialog->GetEventHandler(),
                    wxGeometryEvent(wxEVT_GEOMETRY_UPDATE, kGeometryFromMainFrame, geometry));
}

void MainFrame::PostGrabStateToCameraDialogs() {
    if (configureCameraDialog != nullptr)
        wxPostEvent(configureCameraDialog->GetEventHandler(),
                    wxGrabStateEvent(wxEVT_GRAB_STATE, cmd::kConfigureCamera, grabbing));
}

} // namespace vz3dsuite
