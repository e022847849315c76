// The camera dialog: built from the plug-in's resource at its stored position, controls bound to
// properties, geometry and grab-state events followed, and the port closed with the dialog.
#include "vz3dsuite/camera_dialog.h"

#include <algorithm>

#include <wx/config.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "vz3dcam/port.h"
#include "vz3dsuite/camera_dialog_rules.h"
#include "vz3dsuite/close_on_escape.h"
#include "vz3dsuite/slider_controls.h"
#include "vz3dsuite/suite_events.h"
#include "vz3dsuite/user_config.h"

namespace vz3dsuite {

void PortCloser::operator()(vz3dcam::Port* port) const {
    port->close();
    delete port;
}

wxIMPLEMENT_DYNAMIC_CLASS(dynEvtDialog, wxDialog);

namespace {

// The "size" the resource gives its dialog ("420,520", or "210,260d" in dialog units);
// wxDefaultSize when it gives none.
wxSize ResourceSize(const wxXmlNode* dialog, wxWindow* window) {
    for (const wxXmlNode* child = dialog != nullptr ? dialog->GetChildren() : nullptr;
         child != nullptr; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != "size")
            continue;
        wxString text = child->GetNodeContent().Strip(wxString::both);
        const bool dialogUnits = text.EndsWith("d");
        if (dialogUnits)
            text.RemoveLast();
        long w = 0, h = 0;
        if (!text.BeforeFirst(',').ToLong(&w) || !text.AfterFirst(',').ToLong(&h))
            return wxDefaultSize;
        const wxSize size(static_cast<int>(w), static_cast<int>(h));
        return dialogUnits ? window->ConvertDialogToPixels(size) : size;
    }
    return wxDefaultSize;
}

} // namespace

wxString CameraDialogPositionPath(const wxString& portName) {
    return "/WindowPositions/ConfigDialog_" + portName;
}

dynEvtDialog::dynEvtDialog() {
    BindEvents();
}

dynEvtDialog::dynEvtDialog(wxWindow* parent, const wxString& dialogName, OwnedPort port)
    : m_port(std::move(port)) {
    RegisterSliderResourceHandler();
    // A name the loaded resources do not hold leaves an empty dialog, not a window without
    // its toolkit widget.
    if (!wxXmlResource::Get()->LoadDialog(this, parent, dialogName))
        Create(parent, wxID_ANY, dialogName, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, dialogName);
    SetAutoLayout(true);
    // The resource's sizers shrink the dialog to their minimum, which shows little more than
    // the tab row: the resource's own size wins where it is larger.
    const wxSize wanted = ResourceSize(ResourceNode(), this);
    if (wanted != wxDefaultSize) {
        const wxSize now = GetSize();
        SetSize(std::max(now.x, wanted.x), std::max(now.y, wanted.y));
    }
    BindEvents();
}

dynEvtDialog::~dynEvtDialog() {
    // A dialog destroyed with its parent gets no close event: the controls, destroyed after
    // this, keep no pointer to the names that go with it.
    for (const auto& [handler, name] : m_propertyNames)
        handler->SetClientData(nullptr);
    m_controlIds.clear();
}

void dynEvtDialog::BindEvents() {
    // The resources have no Cancel button for the toolkit's Escape to press.
    CloseOnEscape(*this);
    Bind(wxEVT_INIT_DIALOG, &dynEvtDialog::OnInitProperties, this);
    Bind(wxEVT_CLOSE_WINDOW, &dynEvtDialog::OnClose, this);
    Bind(wxEVT_GEOMETRY_UPDATE, &dynEvtDialog::OnGeometryUpdate, this, kGeometryFromMainFrame);
    Bind(wxEVT_GRAB_STATE, &dynEvtDialog::OnGrabState, this);
    Bind(wxEVT_BUTTON, &dynEvtDialog::OnSettingsButton, this, XRCID("ID_SAVE_SETTINGS"));
    Bind(wxEVT_BUTTON, &dynEvtDialog::OnSettingsButton, this, XRCID("ID_LOAD_SETTINGS"));
    for (const FileCommandKind& kind : FileCommandKinds())
        for (int n = 1; n <= kFileCommandsPerKind; ++n)
            Bind(wxEVT_BUTTON, &dynEvtDialog::OnFileCommandButton, this,
                 wxXmlResource::GetXRCID(wxString::Format(kind.buttonFormat, n)));
}

void dynEvtDialog::init(int32_t portIndex, const std::string& portName) {
    m_portIndex = portIndex;
    m_portName = wxString(portName.c_str(), wxConvLibc);
    wxConfigBase& config = UserConfig();
    ConfigPathScope scope(config, CameraDialogPositionPath(m_portName));
    long width = 0, height = 0;
    if (config.Read("width", &width) && config.Read("height", &height) && width > 0 && height > 0) {
        const wxSize least = GetMinSize();
        SetSize(std::max(static_cast<int>(width), least.x),
                std::max(static_cast<int>(height), least.y));
    }
    long x = 0, y = 0;
    const bool has_x = config.Read("x", &x);
    const bool has_y = config.Read("y", &y);
    if (has_x && has_y) {
        Move(static_cast<int>(x), static_cast<int>(y));
    } else if (wxWindow* relay = Relay()) {
        const wxRect frame = relay->GetRect();
        Move(frame.GetRight() + 1, frame.GetTop());
    }
}

void dynEvtDialog::OnInitProperties(wxInitDialogEvent&) {
    const wxXmlNode* node = ResourceNode();
    if (m_firstInit)
        m_firstInit = false;
    else
        bindControls(node, false);
    m_controlIds.clear();
    wxSetCursor(*wxHOURGLASS_CURSOR);
    bindControls(node, true);
    wxSetCursor(*wxSTANDARD_CURSOR);
}

int dynEvtDialog::ControlOf(uint32_t token) const {
    const auto it = m_controlIds.find(token);
    return it == m_controlIds.end() ? wxID_NONE : it->second;
}

void dynEvtDialog::QueueRebinding() {
    wxInitDialogEvent rebind(XRCID("ID_NOTEBOOK"));
    AddPendingEvent(rebind);
}

void dynEvtDialog::OnGeometryUpdate(wxGeometryEvent& event) {
    m_geometry = event.GetGeometry();
    if (m_geometry.port == m_portIndex)
        QueueRebinding();
}

void dynEvtDialog::OnGrabState(wxGrabStateEvent& event) {
    m_grabbing = event.IsGrabbing();
    QueueRebinding();
}

void dynEvtDialog::StorePosition() {
    if (IsIconized())
        return;
    wxConfigBase& config = UserConfig();
    {
        ConfigPathScope scope(config, CameraDialogPositionPath(m_portName));
        const wxPoint at = GetPosition();
        config.Write("x", static_cast<long>(at.x));
        config.Write("y", static_cast<long>(at.y));
        const wxSize size = GetSize();
        config.Write("width", static_cast<long>(size.x));
        config.Write("height", static_cast<long>(size.y));
    }
    FlushUserConfig();
}

void dynEvtDialog::OnClose(wxCloseEvent&) {
    bindControls(ResourceNode(), false);
    StorePosition();
    if (wxWindow* relay = Relay()) {
        wxCommandEvent closed(wxEVT_CAMERA_DIALOG_CLOSED, 0);
        closed.SetInt(m_portIndex);
        relay->GetEventHandler()->AddPendingEvent(closed);
    }
    m_port.reset();
    Destroy();
}

} // namespace vz3dsuite
