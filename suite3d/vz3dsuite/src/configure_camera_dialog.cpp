// "Select Camera": the camera-access ports and the camera dialogs opened from them.
#include "vz3dsuite/configure_camera_dialog.h"

#include <stdexcept>
#include <string>

#include <wx/evtloop.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "vz3dcam/port.h"
#include "vz3dsuite/camera_dialog.h"
#include "vz3dsuite/close_on_escape.h"
#include "vz3dsuite/grab_hint.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/resource_paths.h"
#include "vz3dsuite/serial_port_tree.h"
#include "vz3dsuite/suite_events.h"
#include "vz3dsuite/working_directory.h"

namespace vz3dsuite {

namespace {

constexpr int kHigherBaudRate = 57600;
constexpr int32_t kFirstSeriesSerial = 1000;

wxString Local(const std::string& text) {
    return wxString(text.c_str(), wxConvLibc);
}

// A read that failed gives an empty text: no camera could be opened without these three.
std::string RequiredText(const vz3dcam::Port& port, const char* name) {
    std::string text = port.property(name).get_string();
    if (text.empty())
        throw std::runtime_error(std::string("the camera gives no \"") + name + "\"");
    return text;
}

} // namespace

ConfigureCameraDialog::ConfigureCameraDialog(int mode, wxWindow* parent, wxWindowID id,
                                             const wxPoint& position, const wxSize& size)
    : wxDialog(parent, id, _("Select Camera"), position, size, wxDEFAULT_DIALOG_STYLE, "dialog"),
      mode(mode) {
    SetReturnCode(wxID_CANCEL);
    portTree = new SerialPortTree(this, wxID_ANY);
    cameraDialogs.assign(static_cast<size_t>(portTree->GetPortCount()), nullptr);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(portTree, 1, wxEXPAND | wxALL, 5);
    SetSizer(sizer, false);
    Layout();

    Bind(wxEVT_PROPERTY_CHANGED, &ConfigureCameraDialog::OnPropertyChanged, this);
    Bind(wxEVT_GEOMETRY_UPDATE, &ConfigureCameraDialog::OnGeometryUpdate, this,
         kGeometryFromMainFrame, kGeometryFromCameraDialog);
    Bind(wxEVT_GRAB_STATE, &ConfigureCameraDialog::OnGrabState, this);
    Bind(wxEVT_CAMERA_DIALOG_CLOSED, &ConfigureCameraDialog::OnCameraDialogClosed, this);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &ConfigureCameraDialog::OnPortActivated, this);
    CloseOnEscape(*this);
}

ConfigureCameraDialog::~ConfigureCameraDialog() {
    // Dialogs the main frame owns outlive the chooser: they report to the main frame then.
    for (dynEvtDialog* dialog : cameraDialogs)
        if (dialog != nullptr)
            dialog->SetRelay(nullptr);
}

dynEvtDialog* ConfigureCameraDialog::GetCameraDialog(int port) const {
    if (port < 0 || port >= static_cast<int>(cameraDialogs.size()))
        return nullptr;
    return cameraDialogs[static_cast<size_t>(port)];
}

template <typename Event>
void ConfigureCameraDialog::PostToCameraDialogs(const Event& event) {
    // The open camera dialogs, whichever window owns them.
    for (dynEvtDialog* dialog : cameraDialogs)
        if (dialog != nullptr)
            wxPostEvent(dialog->GetEventHandler(), event);
}

void ConfigureCameraDialog::OnPropertyChanged(wxCommandEvent& event) {
    if (wxWindow* parent = GetParent())
        parent->GetEventHandler()->AddPendingEvent(event);
}

void ConfigureCameraDialog::OnGeometryUpdate(wxGeometryEvent& event) {
    geometry = event.GetGeometry();
    if (event.GetId() == kGeometryFromCameraDialog) {
        if (wxWindow* parent = GetParent())
            wxPostEvent(parent->GetEventHandler(), event);
    } else {
        PostToCameraDialogs(event);
    }
}

void ConfigureCameraDialog::OnGrabState(wxGrabStateEvent& event) {
    grabbing = event.IsGrabbing();
    PostToCameraDialogs(event);
}

void ConfigureCameraDialog::OnCameraDialogClosed(wxCommandEvent& event) {
    const int port = event.GetInt();
    if (port >= 0 && port < static_cast<int>(cameraDialogs.size()))
        cameraDialogs[static_cast<size_t>(port)] = nullptr;
}

void ConfigureCameraDialog::CreateCameraDialog(int p) {
    OwnedPort port;
    {
        wxBusyCursor busy;
        port.reset(new vz3dcam::Port(p));
    }
    if (port->is_baud_rate_supported(kHigherBaudRate) &&
        GetPrompts().MessageBox(_("This camera and the frame grabber support a higher baud rate "
                                  "than the default 9600bps.\nDo you want to switch to 57600bps?"),
                                _("Higher Baud Rate Available"), wxYES_NO | wxICON_QUESTION,
                                this) == wxYES) {
        wxBusyCursor busy;
        port->set_baud_rate(kHigherBaudRate);
    }
    const int32_t serial = port->property("Header.Serial").get_int();
    if (serial < kFirstSeriesSerial)
        GetPrompts().MessageBox(_("This camera is a prototype.\nPlease take into account that "
                                  "some features could be incomplete or not working correctly."),
                                _("Prototype Camera"), wxOK | wxICON_EXCLAMATION, this);
    const std::string dialogName = RequiredText(*port, "XMLDialog");
    const std::string resourceFile = RequiredText(*port, "XMLResource");
    // Only a plain file name, and only from the installation's folders.
    const auto resource = FindResource(resourceFile);
    if (!resource)
        throw std::runtime_error("no dialog resource \"" + resourceFile +
                                 "\" in the plug-in folders");
    wxXmlResource::Get()->Load(wxString(resource->string().c_str(), wxConvLibc));
    const wxString portText = portTree->GetItemText(portTree->GetSelection());
    const std::string cameraName = RequiredText(*port, "CameraName");

    // Opened for the user (mode 0), it is a window of the main frame, which the window manager
    // keeps it above when the chooser has gone; the chooser relays for it. Opened for a
    // settings file, it goes with the chooser.
    wxWindow* owner = mode == 0 && GetParent() != nullptr ? GetParent() : this;
    auto* dialog = new dynEvtDialog(owner, Local(dialogName), std::move(port));
    dialog->SetRelay(this);
    dialog->SetTitle(wxString::Format("%s @ %s, Serial: %ld", Local(cameraName), portText,
                                      static_cast<long>(serial)));
    dialog->init(p, std::string(portText.mb_str(wxConvLibc)));
    cameraDialogs[static_cast<size_t>(p)] = dialog;
}

void ConfigureCameraDialog::OnPortActivated(wxTreeEvent& event) {
    SetWorkingDirectoryToExecutable();
    const int p = portTree->GetSelectedPort();
    if (p < 0 || p >= static_cast<int>(cameraDialogs.size())) {
        event.Skip();
        return;
    }
    try {
        if (cameraDialogs[static_cast<size_t>(p)] == nullptr)
            CreateCameraDialog(p);
    } catch (const std::exception& e) {
        GetPrompts().MessageBox(wxString::Format(_("There was an error opening the port: %s"),
                                                 Local(PortOpenFailure(e.what(), p))),
                                _("Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    dynEvtDialog* dialog = cameraDialogs[static_cast<size_t>(p)];
    if (mode != 0) {
        RunSettingsMode(*dialog);
        return;
    }
    wxPostEvent(dialog->GetEventHandler(),
                wxGeometryEvent(wxEVT_GEOMETRY_UPDATE, GetId(), geometry));
    wxPostEvent(dialog->GetEventHandler(), wxGrabStateEvent(wxEVT_GRAB_STATE, GetId(), grabbing));
    // The camera is chosen: the chooser goes (Configure shows it again) instead of staying
    // open behind the camera's dialog, which takes the keyboard in its place.
    Hide();
    dialog->Show();
    dialog->Raise();
    // A child with the keyboard, so that keys (Escape among them) reach the dialog before the
    // user clicks into it.
    if (wxWindow* pages = dialog->FindWindow(XRCID("ID_NOTEBOOK")))
        pages->SetFocus();
    // The toolkit's request yields to the running event loop and fails without one.
    if (wxEventLoopBase::GetActive() != nullptr)
        dialog->RequestUserAttention(wxUSER_ATTENTION_INFO);
}

void ConfigureCameraDialog::RunSettingsMode(dynEvtDialog& dialog) {
    Hide(); // ends the modal run once the activation has been handled
    try {
        const bool chosen = mode == 1 ? dialog.SaveSettingsToIni() : dialog.LoadSettingsFromIni();
        SetReturnCode(chosen ? wxID_OK : wxID_CANCEL);
    } catch (const std::exception& e) {
        GetPrompts().MessageBox(
            wxString::Format(_("There was an error opening the port: %s"), Local(e.what())),
            _("Error"), wxOK | wxICON_ERROR, this);
        SetReturnCode(wxID_CANCEL);
    }
    Destroy();
}

void ConfigureCameraDialog::RefreshCameraDialogs() {
    PostToCameraDialogs(wxInitDialogEvent(XRCID("ID_NOTEBOOK")));
}

} // namespace vz3dsuite
