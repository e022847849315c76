#pragma once
// dynEvtDialog: the dialog of one open camera-access port. Its controls come from the dialog
// resource the camera's plug-in names; it owns the port and closes it when it goes. It follows
// the main frame's geometry and grab state (relayed by the camera selection dialog) and keeps its
// screen position per port under "/WindowPositions/ConfigDialog_<port name>".
//
// GUI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include <wx/dialog.h>

#include "vz3dsuite/camera_geometry.h"

namespace vz3dcam {
class Port;
}

namespace vz3dsuite {

class wxGeometryEvent;
class wxGrabStateEvent;

// Closes the port before freeing it: the 3D camera interface counts its users.
struct PortCloser {
    void operator()(vz3dcam::Port* port) const;
};
using OwnedPort = std::unique_ptr<vz3dcam::Port, PortCloser>;

class dynEvtDialog : public wxDialog {
public:
    // For creation by class name: no port, no resource.
    dynEvtDialog();
    // Loads the dialog `dialogName` from the resources already loaded; takes over `port`.
    dynEvtDialog(wxWindow* parent, const wxString& dialogName, OwnedPort port);
    ~dynEvtDialog() override;

    // Stores the port's index and name and places the window where it was last closed (beside
    // its parent the first time).
    void init(int32_t portIndex, const std::string& portName);

    int32_t PortIndex() const { return m_portIndex; }
    const wxString& PortName() const { return m_portName; }
    bool HasPort() const { return m_port != nullptr; }
    bool IsGrabbing() const { return m_grabbing; }
    const CameraGeometry& Geometry() const { return m_geometry; }

private:
    void OnInitProperties(wxInitDialogEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnGeometryUpdate(wxGeometryEvent& event);
    void OnGrabState(wxGrabStateEvent& event);
    void QueueRebinding();
    void StorePosition();
    void BindEvents();

    OwnedPort m_port;
    int32_t m_portIndex = -1;
    wxString m_portName;
    bool m_firstInit = true;
    bool m_grabbing = false;
    CameraGeometry m_geometry;

    wxDECLARE_DYNAMIC_CLASS(dynEvtDialog);
};

// The configuration path of a camera dialog's position.
wxString CameraDialogPositionPath(const wxString& portName);

} // namespace vz3dsuite
