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
#include <unordered_set>

#include <wx/dialog.h>

#include "camera/device_access.h"
#include "vz3dsuite/camera_geometry.h"

class wxFileConfig;
class wxXmlNode;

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
    // its relay the first time).
    void init(int32_t portIndex, const std::string& portName);
    // The window its reports go to (its closing, written properties, the geometry it changed):
    // its parent unless another was named; null names the parent again. "Select Camera" relays
    // for dialogs that the main frame owns, so that they stay above it once the chooser goes.
    void SetRelay(wxWindow* relay) { m_relay = relay; }
    wxWindow* Relay() const { return m_relay != nullptr ? m_relay : GetParent(); }

    // The values of every bound property into a settings file of the user's choice (one group
    // per camera name, beside the grab settings), and back; false when the chooser was
    // cancelled (camera_dialog_settings.cpp).
    bool SaveSettingsToIni();
    bool LoadSettingsFromIni();

    // A user's change of a bound control (its command event): written into the camera, or into
    // the dialog's geometry while the region of interest is set up (camera_dialog_writes.cpp).
    void OnPropertyChange(wxCommandEvent& event);
    // Re-reads the controls of the properties that `property`'s event children name.
    bool handlePropertyEvent(const vz3dcam::PropertyHandle& property);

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
    // A mode value that none of the property's items has: a warning naming the property, once.
    void ReportUnknownMode(wxWindow* control, const vz3dcam::PropertyHandle& property,
                           const VZValue& value);
    const wxXmlNode* ResourceNode() const;
    // Settings files: every bound node below `node`.
    void forEachPropertyNode(const wxXmlNode* node,
                             void (dynEvtDialog::*operation)(const wxXmlNode*));
    void loadProperty(const wxXmlNode* node);
    void saveProperty(const wxXmlNode* node);
    // The file command `kind` (FileCommandKinds) with number `n`.
    void RunFileCommand(size_t kind, int n);
    void OnFileCommandButton(wxCommandEvent& event);
    void OnSettingsButton(wxCommandEvent& event);
    // The write half of OnPropertyChange: the status the write answered.
    StatusCode WriteValue(const std::string& name, const vz3dcam::PropertyHandle& property,
                          const VZValue& value);
    void ActOnStatus(StatusCode status, wxWindow* control, int32_t kind,
                     const vz3dcam::PropertyHandle& property, VZValue& value);

    OwnedPort m_port;
    int32_t m_portIndex = -1;
    wxString m_portName;
    wxWindow* m_relay = nullptr;
    bool m_firstInit = true;
    bool m_grabbing = false;
    CameraGeometry m_geometry;
    std::unordered_map<uint32_t, int> m_controlIds;      // property token -> control id
    std::unordered_set<uint32_t> m_unknownModesReported; // tokens whose value no item has
    // The property name each bound control's handler carries as its client data.
    std::unordered_map<wxEvtHandler*, std::unique_ptr<wxString>> m_propertyNames;
    wxFileConfig* m_settingsFile = nullptr; // during a load or save only

    wxDECLARE_DYNAMIC_CLASS(dynEvtDialog);
};

// The configuration path of a camera dialog's position.
wxString CameraDialogPositionPath(const wxString& portName);

} // namespace vz3dsuite
