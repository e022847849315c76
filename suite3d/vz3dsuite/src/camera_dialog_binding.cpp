// The camera dialog's binding walk: every control named "P_" + a property path shows that
// property's value and state.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camera_dialog_support.h"
#include "vz3dcam/port.h"
#include "vz3dsuite/camera_dialog.h"
#include "vz3dsuite/camera_dialog_rules.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/slider_controls.h"

namespace vz3dsuite {

namespace camera_dialog {

// Puts up a modal error box without a parent window, so the call returns only when the user has
// answered it.
void ShowStatusError(StatusCode status) {
    GetPrompts().MessageDialog(nullptr, wxString(vzGetErrorString(status)), _("Error message"),
                               wxOK | wxICON_ERROR);
}

// Looks through the direct children of the property for "Min" and "Max" and reports what it found
// as bits: 1 for Min, 2 for Max, so 3 means both were read. A failed read returns its own status
// instead, which is why callers compare with exactly 3 and leave the control's range alone
// otherwise.
StatusCode ReadLimits(const vz3dcam::PropertyHandle& property, VZValue* min, VZValue* max) {
    StatusCode found = 0;
    // The iteration starts by passing the property itself to next_child and goes on with the last
    // child; a token of 0 ends it.
    for (vz3dcam::PropertyHandle child = property.next_child(property); child.token() != 0;
         child = property.next_child(child)) {
        const std::string name = OwnName(child);
        VZValue* target = name == "Min" ? min : name == "Max" ? max : nullptr;
        if (target == nullptr)
            continue;
        const StatusCode s = child.get(target);
        if (s != 0)
            return s;
        found |= target == min ? 1 : 2;
    }
    return found;
}

// The property's name, with an empty string for a null one: a std::string must not be built from a
// null pointer.
std::string OwnName(const vz3dcam::PropertyHandle& property) {
    const char* name = property.get_name();
    return name != nullptr ? name : "";
}

// Converts to the system's 8-bit encoding, in which the port's lookup is given its property names.
std::string Narrow(const wxString& text) {
    return std::string(text.mb_str(wxConvLibc));
}

} // namespace camera_dialog

using namespace camera_dialog;

namespace {

// A slider takes the property's range when both limits are found, then the value.
template <typename Slider, typename Member>
void ShowOnSlider(Slider* slider, const vz3dcam::PropertyHandle& property, const VZValue& value,
                  Member member) {
    // The range goes in before the value, so that the value meets the limits it belongs to. With
    // only one limit found (1 or 2) the slider keeps its old range.
    VZValue min{}, max{};
    if (ReadLimits(property, &min, &max) == 3)
        slider->SetRange(member(min), member(max));
    slider->SetValue(member(value));
}

} // namespace

// The resource node this dialog was loaded from, found by the dialog's name. Null when the
// resources hold no such wxDialog; bindControls then has nothing to walk and reports success.
const wxXmlNode* dynEvtDialog::ResourceNode() const {
    const wxXmlNode* node = wxXmlResource::Get()->GetResourceNode(GetName());
    return node != nullptr && node->GetAttribute("class") == "wxDialog" ? node : nullptr;
}

// Puts a value that was already read into the control. The casts rely on `kind` having been
// derived from this control's own class, as bindControls does with ControlKindOf.
void dynEvtDialog::showValue(wxWindow* control, const vz3dcam::PropertyHandle& property,
                             int32_t kind, const VZValue& value) {
    // Turns the value into the position of its item and reports a failure itself. The callers
    // below still get the failing code and must not use it as a selection.
    auto modeIndex = [&]() -> int {
        const StatusCode index = property.mode_index(value);
        if (index == kInvalidValueRange)
            ReportUnknownMode(control, property, value);
        else if (index < 0)
            ShowStatusError(index);
        return index;
    };
    switch (kind) {
    case kSliderControl:
        static_cast<wxSlider*>(control)->SetValue(value.value.i);
        break;
    case kTextControl:
        static_cast<wxTextCtrl*>(control)->SetValue(ValueToText(value));
        break;
    case kCheckBoxControl:
        static_cast<wxCheckBox*>(control)->SetValue(value.value.i != 0);
        break;
    case kSpinControl: {
        auto* spin = static_cast<wxSpinCtrl*>(control);
        VZValue min{}, max{};
        // wxSpinCtrl forces a value into its current range, so new limits have to be set before
        // SetValue. With a range of 0 to 100 still in place, a value of 500 would show as 100.
        if (ReadLimits(property, &min, &max) == 3 &&
            (min.value.i != spin->GetMin() || max.value.i != spin->GetMax()))
            spin->SetRange(min.value.i, max.value.i);
        spin->SetValue(value.value.i);
        break;
    }
    case kValueSliderControl:
    case kLogSliderControl:
        ShowOnSlider(static_cast<LogSlider*>(control), property, value,
                     [](const VZValue& v) { return v.value.f; });
        break;
    case kCurvixSliderControl:
    case kIntSliderControl:
        ShowOnSlider(static_cast<IntSlider*>(control), property, value,
                     [](const VZValue& v) { return v.value.i; });
        break;
    case kRadioBoxControl:
    case kListBoxControl:
    case kChoiceControl: {
        const int index = modeIndex();
        if (index == kInvalidValueRange) {
            // Shown as unknown: no item selected (a radio box cannot show none and keeps its
            // selection).
            if (kind == kListBoxControl)
                static_cast<wxListBox*>(control)->SetSelection(wxNOT_FOUND);
            else if (kind == kChoiceControl)
                static_cast<wxChoice*>(control)->SetSelection(wxNOT_FOUND);
            break;
        }
        // modeIndex has already told the user about this error; the old selection stays.
        if (index < 0)
            break;
        if (kind == kRadioBoxControl)
            static_cast<wxRadioBox*>(control)->SetSelection(index);
        else if (kind == kListBoxControl)
            static_cast<wxListBox*>(control)->SetSelection(index);
        else
            static_cast<wxChoice*>(control)->SetSelection(index);
        break;
    }
    default: // buttons show no value
        break;
    }
}

void dynEvtDialog::ReportUnknownMode(wxWindow* control, const vz3dcam::PropertyHandle& property,
                                     const VZValue& value) {
    // insert() gives false in `second` when the token is already in the set, which ends the repeat
    // silently.
    if (!m_unknownModesReported.insert(property.token()).second)
        return; // once per property while the dialog is open: every re-binding meets it again
    wxLogWarning(_("'%s' reads the value %d, which none of its items has: it is shown as unknown"),
                 BoundPropertyName(control->GetName()), value.value.i);
}

// Reads one property, enables or disables its control accordingly and shows the value. 0 lets the
// walk in bindControls go on, also for properties the camera lacks; a negative status makes it
// stop.
int32_t dynEvtDialog::valueInit(int32_t kind, wxWindow* control, const wxString& propertyName) {
    const std::string name = Narrow(propertyName);
    const vz3dcam::PropertyHandle property = m_port->lookup(name.c_str());
    if (property.token() == 0) {
        // This model has no such property (a resource shared by several models): nothing to
        // show, nothing to write.
        control->SetForegroundColour(*wxRED);
        control->Disable();
        return 0;
    }
    const bool readOnly = (property.get_flags() & VZ_FLAG_READ_ONLY) != 0;
    // A command has no value to show: the read only probes whether it is available. Its result
    // decides the button's state, and other errors are not reported here.
    if (property.get_type() == VZ_COMMAND) {
        VZValue ignored{};
        const StatusCode s = property.get(&ignored);
        // A command this firmware does not offer stays off, as a value it does not offer does.
        control->Enable(s != kInactive && s != kNotOffered);
        return 0;
    }
    TextValue read;
    VZValue& value = read.value;
    StatusCode status = 0;
    bool fromGeometry = false;
    // During ROI setup the window fields show the geometry last received in m_geometry, not what
    // the camera holds: with m_geometry.x at 128, "Window.X" shows 128 whatever the port would
    // read.
    if (m_geometry.roiSetup) {
        const struct {
            const char* name;
            int32_t value;
            int32_t type;
        } window[] = {{"Window.X", m_geometry.x, VZ_INT},
                      {"Window.Y", m_geometry.y, VZ_INT},
                      {"Window.W", m_geometry.width, VZ_INT},
                      {"Window.H", m_geometry.height, VZ_INT},
                      {"MROI.Enable", m_geometry.multiRoi ? 1 : 0, VZ_BOOL}};
        for (const auto& w : window)
            if (name == w.name) {
                value.value.i = w.value;
                value.type = w.type;
                control->Enable(!readOnly);
                fromGeometry = true;
            }
        // For these two the geometry holds a mode index. mode_value turns it into the property's
        // value, and showValue turns that back into an item position through mode_index.
        if (name == "PeakDetector.Mode" || name == "Trigger.Source") {
            const int32_t n = name == "Trigger.Source" ? m_geometry.triggerSource : m_geometry.mode;
            status = property.mode_value(n, &value);
            control->Enable(status != kInactive && !readOnly);
            fromGeometry = true;
        }
    }
    if (!fromGeometry) {
        status = property.get(&value);
        control->Enable(status != kInactive && !readOnly);
    }
    // Has to come before the check for errors, so that a property missing from the firmware does
    // not end the binding of the whole dialog.
    if (status == kNotOffered) {
        // Not in this firmware: the control stays off and the other controls are still bound.
        control->Disable();
        return 0;
    }
    if (status < 0) {
        wxLogError(_("Trying to read value of '%s'"), propertyName);
        ShowStatusError(status);
        return status;
    }
    showValue(control, property, kind, value);
    return 0;
}

// Walks the resource tree depth first and connects (`bind` true) or disconnects each "P_" control.
// Handlers add up when bound twice, so OnInitProperties disconnects everything before it binds
// again. False means a value could not be read: the walk ends there, and controls visited earlier
// stay bound.
bool dynEvtDialog::bindControls(const wxXmlNode* node, bool bind) {
    if (node == nullptr || m_port == nullptr)
        return true;
    // Nodes without a name or a matching window, such as sizers, are not bound themselves, but
    // their children are still walked.
    const wxString resourceName = node->GetAttribute("name");
    wxWindow* control =
        resourceName.empty() ? nullptr : FindWindow(wxXmlResource::GetXRCID(resourceName));
    const wxString propertyName = BoundPropertyName(resourceName);
    if (control != nullptr && !propertyName.empty()) {
        const ControlKind kind = ControlKindOf(control->GetClassInfo()->GetClassName());
        if (kind != kNoControl && bind) {
            if (valueInit(kind, control, propertyName) < 0) {
                // The control is left without a property name, so its client data points at
                // nothing.
                control->GetEventHandler()->SetClientData(nullptr);
                return false;
            }
            // The locks only ever disable, and they run after valueInit because that may just have
            // enabled the control.
            if (m_geometry.roiSetup && LockedDuringRoiSetup(resourceName))
                control->Disable();
            if (m_grabbing && LockedWhileGrabbing(resourceName))
                control->Disable();
            // The handler sits on the dialog and is filtered by the control's id; command events
            // reach it by travelling up from the control. Unbinding has to name the same types,
            // method and id.
            for (int type : ChangeEventsOf(kind))
                Bind(wxEventTypeTag<wxCommandEvent>(type), &dynEvtDialog::OnPropertyChange, this,
                     control->GetId());
            // m_propertyNames owns the string and the client data is a bare pointer to it.
            // Replacing the entry deletes the old string, so the pointer is set anew right after.
            std::unique_ptr<wxString>& name = m_propertyNames[control->GetEventHandler()];
            name = std::make_unique<wxString>(propertyName);
            control->GetEventHandler()->SetClientData(name.get());
            const vz3dcam::PropertyHandle property = m_port->lookup(Narrow(propertyName).c_str());
            // Lets ControlOf find the control again from a property's token.
            m_controlIds[property.token()] = control->GetId();
        } else if (kind != kNoControl) {
            for (int type : ChangeEventsOf(kind))
                Unbind(wxEventTypeTag<wxCommandEvent>(type), &dynEvtDialog::OnPropertyChange, this,
                       control->GetId());
            // The pointer is cleared before the entry is erased, since erasing deletes the string
            // it points to.
            control->GetEventHandler()->SetClientData(nullptr);
            m_propertyNames.erase(control->GetEventHandler());
        }
    }
    // These two buttons carry no "P_" name, so the lock lists do not cover them. Saving is off
    // during ROI setup; loading is off while grabbing as well.
    if (control != nullptr && resourceName == "ID_SAVE_SETTINGS")
        control->Enable(!m_geometry.roiSetup);
    if (control != nullptr && resourceName == "ID_LOAD_SETTINGS")
        control->Enable(!m_geometry.roiSetup && !m_grabbing);
    // Only element nodes can describe controls; text and comment nodes are passed over. A failure
    // below is handed up at once through every level.
    for (const wxXmlNode* child = node->GetChildren(); child != nullptr; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && !bindControls(child, bind))
            return false;
    return true;
}

} // namespace vz3dsuite
