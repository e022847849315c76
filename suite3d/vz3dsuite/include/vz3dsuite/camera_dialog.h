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
#include <unordered_map>

#include <wx/dialog.h>

#include "vz3dsuite/camera_geometry.h"

class wxXmlNode;
struct VZValue;

namespace vz3dcam {
class Port;
class PropertyHandle;
} // namespace vz3dcam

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
    // The id of the control bound to the property `token`; wxID_NONE when none.
    int ControlOf(uint32_t token) const;
    size_t BoundCount() const { return m_controlIds.size(); }

private:
    void OnInitProperties(wxInitDialogEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnGeometryUpdate(wxGeometryEvent& event);
    void OnGrabState(wxGrabStateEvent& event);
    void QueueRebinding();
    void StorePosition();
    void BindEvents();
    // The binding walk over the dialog's resource (binding_walk.cpp).
    bool bindControls(const wxXmlNode* node, bool bind);
    int32_t valueInit(int32_t kind, wxWindow* control, const wxString& propertyName);
    void showValue(wxWindow* control, const vz3dcam::PropertyHandle& property, int32_t kind,
                   const VZValue& value);
    const wxXmlNode* ResourceNode() const;

    OwnedPort m_port;
    int32_t m_portIndex = -1;
    wxString m_portName;
    bool m_firstInit = true;
    bool m_grabbing = false;
    CameraGeometry m_geometry;
    std::unordered_map<uint32_t, int> m_controlIds; // property token -> control id

    wxDECLARE_DYNAMIC_CLASS(dynEvtDialog);
};

// The configuration path of a camera dialog's position.
wxString CameraDialogPositionPath(const wxString& portName);

} // namespace vz3dsuite
