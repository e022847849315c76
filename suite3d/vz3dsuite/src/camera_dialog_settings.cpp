// The camera dialog's settings files (one group per camera name, beside the grab settings) and
// the file commands that hand a chosen file to the camera's plug-in.
#include <filesystem>
#include <memory>
#include <string>

#include <wx/convauto.h>
#include <wx/fileconf.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camera_dialog_support.h"
#include "vz3dcam/port.h"
#include "vz3dsuite/camera_dialog.h"
#include "vz3dsuite/camera_dialog_rules.h"
#include "vz3dsuite/checked_file_config.h"
#include "vz3dsuite/grab_dialog.h"
#include "vz3dsuite/handler_guard.h"
#include "vz3dsuite/prompts.h"

namespace vz3dsuite {

using namespace camera_dialog;

namespace {

constexpr const char* kMultiRoi = "MROI.Enable";

// Only the chosen file: no machine-wide file of the application's name is read into a camera.
std::unique_ptr<CheckedFileConfig> OpenSettingsFile(const wxString& chosen) {
    wxFileName path(chosen);
    path.MakeAbsolute();
    return std::make_unique<CheckedFileConfig>(
        "VZRemote", "Velzora AG", std::filesystem::path(path.GetFullPath().utf8_string()),
        std::filesystem::path());
}

// A file that cannot be read whole is neither loaded nor saved over (its groups would be lost):
// told, with the file and the reason. Lines that cannot be used are told and left out.
bool ToldUnusable(const CheckedFileConfig& file, wxWindow* parent) {
    if (file.LocalRefused()) {
        GetPrompts().MessageBox(wxString::Format(_("The settings file cannot be used: %s"),
                                                 wxString::FromUTF8(file.Problems().front())),
                                _("Error message"), wxOK | wxICON_ERROR, parent);
        return true;
    }
    for (const std::string& problem : file.Problems())
        wxLogError("%s", wxString::FromUTF8(problem));
    return false;
}

wxString ChooseSettingsFile(wxWindow* parent, int style) {
    return GetPrompts().FileSelector(_("Select INI file"), wxEmptyString, wxEmptyString,
                                     wxEmptyString, _("INI files (*.ini)|*.ini"), style, parent);
}

bool SkippedInFiles(const vz3dcam::PropertyHandle& property) {
    return (property.get_flags() & (VZ_FLAG_READ_ONLY | VZ_FLAG_WRITE_ONLY)) != 0;
}

// The property is in the camera's tree, but its firmware does not offer it: like a property the
// camera does not know, it is neither saved nor loaded, and nothing is said of it.
bool NotOffered(const vz3dcam::PropertyHandle& property) {
    TextValue read;
    return property.get(&read.value) == kNotOffered;
}

StatusCode WriteBool(const vz3dcam::Port& port, const char* name, bool on) {
    VZValue value{};
    value.type = VZ_BOOL;
    value.value.i = on ? 1 : 0;
    wxBusyCursor busy;
    return port.lookup(name).set(&value);
}

} // namespace

void dynEvtDialog::forEachPropertyNode(const wxXmlNode* node,
                                       void (dynEvtDialog::*operation)(const wxXmlNode*)) {
    if (node == nullptr)
        return;
    if (!BoundPropertyName(node->GetAttribute("name")).empty()) {
        (this->*operation)(node);
        return;
    }
    for (const wxXmlNode* child = node->GetChildren(); child != nullptr; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE)
            forEachPropertyNode(child, operation);
}

void dynEvtDialog::saveProperty(const wxXmlNode* node) {
    const wxString name = BoundPropertyName(node->GetAttribute("name"));
    const vz3dcam::PropertyHandle property = m_port->lookup(Narrow(name).c_str());
    if (property.token() == 0 || property.get_type() == VZ_COMMAND || SkippedInFiles(property))
        return;
    TextValue read;
    const StatusCode status = property.get(&read.value);
    if (status == kNotOffered)
        return;
    if (status < 0) {
        wxLogError(_("Could not get Value of Property '%s'"), name);
        return;
    }
    char text[80] = {};
    vzValue_ToString(&read.value, text, sizeof text);
    m_settingsFile->Write(name, wxString(text, wxConvLibc));
}

void dynEvtDialog::loadProperty(const wxXmlNode* node) {
    const wxString name = BoundPropertyName(node->GetAttribute("name"));
    const vz3dcam::PropertyHandle property = m_port->lookup(Narrow(name).c_str());
    if (property.token() == 0 || name == kMultiRoi || SkippedInFiles(property))
        return;
    wxString text;
    if (!m_settingsFile->Read(name, &text)) {
        if (property.get_type() != VZ_COMMAND && !NotOffered(property))
            wxLogError(_("Could not found Property '%s' in file"), name);
        return;
    }
    const StatusCode s = property.set_string(Narrow(text).c_str());
    if (s == kNotOffered)
        return; // saved from a firmware that offers it
    if (s < 0) {
        const wxString reason(vzGetErrorString(s));
        wxLogError(_("Could not set Value of Property '%s':\n%s"), name, reason);
        GetPrompts().MessageDialog(
            nullptr, wxString::Format(_("Could not set Value of Property '%s':%s"), name, reason),
            _("Error message"), wxOK | wxICON_ERROR);
    }
}

bool dynEvtDialog::SaveSettingsToIni() {
    const wxString chosen = ChooseSettingsFile(this, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chosen.empty())
        return false;
    if (m_port == nullptr)
        return true;
    std::unique_ptr<CheckedFileConfig> file = OpenSettingsFile(chosen);
    if (ToldUnusable(*file, this))
        return true;
    m_settingsFile = file.get();
    const wxString camera(m_port->property("CameraName").get_string().c_str(), wxConvLibc);
    m_settingsFile->SetPath("/" + camera);
    {
        wxBusyCursor busy;
        forEachPropertyNode(ResourceNode(), &dynEvtDialog::saveProperty);
    }
    {
        const std::unique_ptr<GrabDialog> grab = std::make_unique<GrabDialog>(this);
        grab->SaveToConfig(*m_settingsFile);
    }
    // The file replaces the old one in one step; a write that fails is told, not passed over.
    if (!file->Flush()) {
        GetPrompts().MessageBox(wxString::Format(_("The settings could not be written to '%s': %s"),
                                                 chosen, wxString::FromUTF8(file->FlushFailure())),
                                _("Error message"), wxOK | wxICON_ERROR, this);
    }
    m_settingsFile = nullptr;
    return true;
}

bool dynEvtDialog::LoadSettingsFromIni() {
    const wxString chosen = ChooseSettingsFile(this, wxFD_OPEN);
    if (chosen.empty())
        return false;
    if (m_port == nullptr)
        return true;
    std::unique_ptr<CheckedFileConfig> file = OpenSettingsFile(chosen);
    if (ToldUnusable(*file, this))
        return true;
    m_settingsFile = file.get();
    const wxString camera(m_port->property("CameraName").get_string().c_str(), wxConvLibc);
    if (!m_settingsFile->HasGroup("/" + camera)) {
        GetPrompts().MessageDialog(nullptr,
                                   wxString::Format("%s \"%s\" %s", _("Could not find"), camera,
                                                    _("in the selected file")),
                                   _("Error message"), wxOK | wxICON_ERROR);
        m_settingsFile = nullptr;
        return true;
    }
    m_settingsFile->SetPath("/" + camera);
    // The window properties are written with multi-ROI off, which the camera may require.
    wxString multiRoi;
    const bool hasMultiRoi = m_settingsFile->Read(kMultiRoi, &multiRoi);
    if (hasMultiRoi) {
        const StatusCode s = WriteBool(*m_port, kMultiRoi, false);
        if (s < 0)
            ShowStatusError(s);
    }
    {
        wxBusyCursor busy;
        // Twice: a property that depends on another gets its file value once the other is set.
        forEachPropertyNode(ResourceNode(), &dynEvtDialog::loadProperty);
        forEachPropertyNode(ResourceNode(), &dynEvtDialog::loadProperty);
    }
    if (hasMultiRoi && multiRoi == "1") {
        const StatusCode s = WriteBool(*m_port, kMultiRoi, true);
        if (s < 0)
            ShowStatusError(s);
    }
    {
        // Loading marks the grab settings accepted: they become the user's current ones.
        const std::unique_ptr<GrabDialog> grab = std::make_unique<GrabDialog>(this);
        grab->LoadFromConfig(*m_settingsFile);
        QueueRebinding();
    }
    m_settingsFile = nullptr;
    return true;
}

void dynEvtDialog::RunFileCommand(size_t kind, int n) {
    const FileCommandKind& command = FileCommandKinds()[kind];
    const wxString chosen = GetPrompts().FileSelector(
        wxGetTranslation(command.title), wxEmptyString, wxEmptyString, wxEmptyString,
        wxGetTranslation(command.wildcard),
        command.save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN, this);
    if (chosen.empty() || m_port == nullptr)
        return;
    std::string path = Narrow(chosen);
    VZValue value{};
    value.type = VZ_STRING;
    value.value.p = path.data();
    value.len = static_cast<int32_t>(path.size() + 1);
    const std::string name = Narrow(wxString::Format(command.propertyFormat, n));
    StatusCode s = 0;
    {
        wxBusyCursor busy;
        s = m_port->lookup(name.c_str()).set(&value);
    }
    if (s < 0)
        ShowStatusError(s);
    else if (s > 0)
        wxLogVerbose("%s", wxString(vzGetErrorString(s)));
}

void dynEvtDialog::OnFileCommandButton(wxCommandEvent& event) {
    for (size_t kind = 0; kind < FileCommandKinds().size(); ++kind)
        for (int n = 1; n <= kFileCommandsPerKind; ++n)
            if (event.GetId() ==
                wxXmlResource::GetXRCID(wxString::Format(FileCommandKinds()[kind].buttonFormat, n)))
                RunFileCommand(kind, n);
}

void dynEvtDialog::OnSettingsButton(wxCommandEvent& event) {
    const bool save = event.GetId() == XRCID("ID_SAVE_SETTINGS");
    RunGuarded({_("Error message"), _("The settings file could not be used: %s"), this}, [&] {
        if (save)
            SaveSettingsToIni();
        else
            LoadSettingsFromIni();
    });
}

} // namespace vz3dsuite
