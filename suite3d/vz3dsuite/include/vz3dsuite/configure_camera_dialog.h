#pragma once
// vz3dsuite::ConfigureCameraDialog, "Select Camera": the camera-access ports in a port tree.
// Activating a port opens it and creates (or brings to the front) its camera dialog. The dialog
// of mode 0 also relays between the main frame and the camera dialogs: geometry both ways, the
// grab state down, property changes up.
//
// GUI thread only.
#include <vector>

#include <wx/dialog.h>

#include "vz3dsuite/camera_geometry.h"

class wxTreeEvent;

namespace vz3dsuite {

class SerialPortTree;
class dynEvtDialog;
class wxGeometryEvent;
class wxGrabStateEvent;

class ConfigureCameraDialog : public wxDialog {
public:
    // Mode 0: the main frame's modeless chooser (id 6000); 1 and 2: run modally, the activated
    // port's settings are saved (1) or loaded (2) and the dialog destroys itself; the return code
    // is wxID_OK when a file was chosen.
    ConfigureCameraDialog(int mode, wxWindow* parent, wxWindowID id,
                          const wxPoint& position = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize);
    ~ConfigureCameraDialog() override;

    // Every camera dialog re-reads its values from its camera.
    void RefreshCameraDialogs();

    // The tree's activation; callable directly (tests).
    void OnPortActivated(wxTreeEvent& event);

    int GetMode() const { return mode; }
    SerialPortTree* GetPortTree() const { return portTree; }
    // The camera dialog open for `port`; null when none (or no such port).
    dynEvtDialog* GetCameraDialog(int port) const;

private:
    void OnPropertyChanged(wxCommandEvent& event);
    void OnGeometryUpdate(wxGeometryEvent& event);
    void OnGrabState(wxGrabStateEvent& event);
    void OnCameraDialogClosed(wxCommandEvent& event);
    void CreateCameraDialog(int port);
    // Modes 1 and 2: the settings file saved or loaded through `dialog`, then this dialog goes.
    void RunSettingsMode(dynEvtDialog& dialog);
    template <typename Event>
    void PostToCameraDialogs(const Event& event);

    std::vector<dynEvtDialog*> cameraDialogs;
    int mode;
    SerialPortTree* portTree = nullptr;
    CameraGeometry geometry;
    bool grabbing = false;
};

} // namespace vz3dsuite
