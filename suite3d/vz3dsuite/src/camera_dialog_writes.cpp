// The camera dialog's write half: a user's change of a bound control becomes a value, asks
// first where the command calls for it, is written (into the camera, or into the dialog's
// geometry while the region of interest is set up), and the answer decides what is read again.
#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "camera_dialog_support.h"
#include "platform/numbers.h"
#include "vz3dcam/port.h"
#include "vz3dsuite/camera_dialog.h"
#include "vz3dsuite/camera_dialog_rules.h"
#include "vz3dsuite/float_setting.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/suite_events.h"

namespace vz3dsuite {

using namespace camera_dialog;

namespace {

// Turns an event from a bound control into a typed value record, writes it, and lets the returned
// status decide what the dialog shows next. OnPropertyChange finds the property by the name
// attached to the control and fills the record by event type; WriteValue sends it to the dialog's
// geometry or to the camera. ActOnStatus then clamps and retries, refreshes dependent controls
// through handlePropertyEvent, or queues a rebinding. The record travels by reference, so a
// clamped number is also the one logged at the end. The relay window is told last, after the
// status has been dealt with.
constexpr int32_t kCommandValue = 99;

// The whole text as a base-10 number.
bool ParseLong(const std::string& text, long* out) {
    // strtol answers 0 for empty text and leaves end on the terminator, so empty input would pass
    // the check below as a number.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // refuse a good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // "12a" stops at the 'a' and is refused, as is "12 " with its trailing blank; *out then keeps
    // its old content.
    if (errno != 0 || end == nullptr || *end != '\0')
        return false;
    *out = v;
    return true;
}

// The whole text as a base-10 number of 0 .. 2^32 - 1.
bool ParseUnsigned32(const std::string& text, uint32_t* out) {
    const auto v = platform::parse_unsigned(text);
    // Checked before the cast narrows it: 4294967295 passes, 4294967296 would be cut to 0 and is
    // refused.
    if (!v || *v > std::numeric_limits<uint32_t>::max())
        return false;
    *out = static_cast<uint32_t>(*v);
    return true;
}

// With a decimal point whatever the desktop's locale; text left over is refused.
bool ParseDouble(const std::string& text, double* out) {
    const auto v = platform::parse_double(text);
    if (!v)
        return false;
    *out = *v;
    return true;
}

// Dragging sends wxEVT_SCROLL_THUMBTRACK, which is not listed here, so a drag is written once, on
// release, and not at each step.
bool IsSliderEvent(wxEventType type) {
    return type == wxEVT_SCROLL_THUMBRELEASE || type == wxEVT_SCROLL_PAGEUP ||
           type == wxEVT_SCROLL_PAGEDOWN;
}

// For these events GetInt is the index of the chosen entry, not a value the camera knows;
// OnPropertyChange has to translate it.
bool IsSelectionEvent(wxEventType type) {
    return type == wxEVT_LISTBOX || type == wxEVT_RADIOBOX || type == wxEVT_CHOICE;
}

} // namespace

// The event type decides how the value is obtained, and for entered text the property's type
// decides how it is parsed. Each early return comes before WriteValue, so a cancelled question, an
// unchanged spin value or an unbound control leaves camera, geometry and relay untouched.
void dynEvtDialog::OnPropertyChange(wxCommandEvent& event) {
    // Not the toolkit's cast macro, which converts statically first (undefined for no window).
    auto* control = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (control == nullptr) {
        wxLogError(_("Event has no event object!"));
        return;
    }
    const auto* boundName =
        static_cast<const wxString*>(control->GetEventHandler()->GetClientData());
    if (boundName == nullptr || m_port == nullptr)
        return;
    const std::string name = Narrow(*boundName);
    const vz3dcam::PropertyHandle property = m_port->lookup(name.c_str());
    if (property.token() == 0)
        return;
    const int32_t kind = ControlKindOf(control->GetClassInfo()->GetClassName());

    const wxEventType type = event.GetEventType();
    TextValue current; // the record a read answers into; also the write's when text is kept
    VZValue& value = current.value;
    std::string text; // a string write points into it
    if (IsSliderEvent(type)) {
        value.type = VZ_INT;
        value.value.i = event.GetInt();
    } else if (type == wxEVT_TEXT_ENTER) {
        text = Narrow(event.GetString());
        switch (property.get_type()) {
        case VZ_INT: {
            long parsed = 0;
            if (ParseLong(text, &parsed)) {
                value.type = VZ_INT;
                value.value.i = static_cast<int32_t>(parsed);
            } else {
                // The camera's own value goes back: the user sees the range box instead.
                property.get(&value);
                ShowStatusError(kInvalidValueRange);
                wxLogError(_("Illegal value '%s'"), event.GetString());
            }
            break;
        }
        case VZ_UINT: {
            uint32_t parsed = 0;
            if (ParseUnsigned32(text, &parsed)) {
                value.type = VZ_UINT;
                value.value.ui = parsed;
            } else {
                // As for a signed number: the range box, and the camera's own value goes back.
                property.get(&value);
                ShowStatusError(kInvalidValueRange);
                wxLogError(_("Illegal value '%s'"), event.GetString());
            }
            break;
        }
        case VZ_FLOAT: {
            double parsed = 0;
            if (!ParseDouble(text, &parsed)) {
                wxLogError(_("Illegal float value '%s'"), event.GetString());
                GetPrompts().MessageDialog(nullptr, FloatRefusalText(), _("Value error"),
                                           wxOK | wxCANCEL | wxICON_INFORMATION);
                // Unlike the two integer cases, which read the camera's value into the record and
                // go on, a refused float ends here with no write.
                return;
            }
            value.type = VZ_FLOAT;
            value.value.f = static_cast<float>(parsed);
            break;
        }
        case VZ_STRING:
            value.type = VZ_STRING;
            // The record only points into text, which is therefore declared outside this branch
            // and must stay unchanged until the write and the logging are done. The length counts
            // the terminator: "abc" gives 4.
            value.value.p = text.data();
            value.len = static_cast<int32_t>(text.size() + 1);
            break;
        default:
            wxLogError(_("Don't know how to convert value"));
            value = VZValue{};
            break;
        }
    } else if (type == wxEVT_CHECKBOX) {
        value.type = VZ_BOOL;
        value.value.i = event.GetInt() != 0 ? 1 : 0;
    } else if (type == wxEVT_BUTTON) {
        value.type = VZ_COMMAND;
        value.value.i = kCommandValue;
        // Asked before the write because a command cannot be taken back by restoring a value; No
        // is the preselected answer.
        if (const auto question = QuestionBeforeCommand(OwnName(property), name))
            if (GetPrompts().MessageDialog(nullptr, wxGetTranslation(question->message),
                                           wxGetTranslation(question->caption),
                                           wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) == wxID_NO)
                return;
    } else if (type == wxEVT_SPINCTRL) {
        TextValue now;
        property.get(&now.value);
        value.type = VZ_INT;
        value.value.i = event.GetInt();
        // Compared as text, so the two records need not carry the same type. An event that only
        // repeats the camera's present value causes no write and no relay events.
        if (ValueToText(now.value) == ValueToText(value))
            return;
    } else if (IsSelectionEvent(type)) {
        // Translates the list index into the value of that mode; without one there is nothing to
        // write.
        const StatusCode s = property.mode_value(event.GetInt(), &value);
        if (s < 0) {
            ShowStatusError(s);
            return;
        }
    } else {
        return;
    }

    const StatusCode status = WriteValue(name, property, value);
    ActOnStatus(status, control, kind, property, value);

    std::array<char, 255> shown{};
    if (vzValue_ToString(&value, shown.data(), static_cast<int32_t>(shown.size())) < 0)
        wxLogError(_("Could not convert string"));
    wxLogVerbose("SetProperty( \"%s\", Value(%s) )", *boundName,
                 wxString(shown.data(), wxConvLibc));

    // AddPendingEvent queues a copy, so the local event may go out of scope; the relay handles it
    // after this handler has returned. During ROI setup a second event carries the whole geometry,
    // because the camera itself may not hold the changed numbers yet.
    if (wxWindow* relay = Relay()) {
        wxCommandEvent changed(wxEVT_PROPERTY_CHANGED, GetId());
        changed.SetInt(m_portIndex);
        relay->GetEventHandler()->AddPendingEvent(changed);
        if (m_geometry.roiSetup)
            relay->GetEventHandler()->AddPendingEvent(
                wxGeometryEvent(wxEVT_GEOMETRY_UPDATE, kGeometryFromCameraDialog, m_geometry));
    }
}

// Outside ROI setup the camera is written directly. During setup WriteIntoGeometry gets the first
// chance, and an empty result means the name is not one it takes, so the write still goes to the
// camera.
StatusCode dynEvtDialog::WriteValue(const std::string& name,
                                    const vz3dcam::PropertyHandle& property, const VZValue& value) {
    wxSetCursor(*wxHOURGLASS_CURSOR);
    std::optional<StatusCode> status;
    if (m_geometry.roiSetup)
        status = WriteIntoGeometry(name, value.value.i, m_geometry);
    if (!status)
        status = property.set(&value);
    wxSetCursor(*wxSTANDARD_CURSOR);
    return *status;
}

// Handles one status per pass. A second pass happens only after a clamped write answered with a
// positive status, and no such status leads back into the clamping branch, so the loop ends after
// two passes at most.
void dynEvtDialog::ActOnStatus(StatusCode status, wxWindow* control, int32_t kind,
                               const vz3dcam::PropertyHandle& property, VZValue& value) {
    for (;;) {
        if (status == kInvalidValueRange) {
            VZValue min{}, max{};
            // 3 is both bits, Min and Max read; with only one limit known the value is not
            // clamped.
            const bool bounded = ReadLimits(property, &min, &max) == 3;
            if (!bounded ||
                (value.type != VZ_FLOAT && value.type != VZ_INT && value.type != VZ_UINT)) {
                // Nothing to clamp to: the write stays refused.
                ShowStatusError(status);
                return;
            }
            // With limits 0 and 1024, an entry of 1500 becomes 1024 and one of -5 becomes 0. A
            // value already inside the limits is written again unchanged.
            if (value.type == VZ_FLOAT) {
                if (value.value.f > max.value.f)
                    value = max;
                else if (value.value.f < min.value.f)
                    value = min;
            } else if (value.type == VZ_UINT) {
                if (value.value.ui > max.value.ui)
                    value = max;
                else if (value.value.ui < min.value.ui)
                    value = min;
                ShowStatusError(kInvalidValueRange);
            } else {
                if (value.value.i > max.value.i)
                    value = max;
                else if (value.value.i < min.value.i)
                    value = min;
                ShowStatusError(kInvalidValueRange);
            }
            showValue(control, property, kind, value);
            status = property.set(&value);
            // A positive answer, such as kAffectedOther, still needs its own handling below; a
            // second refusal is shown and not retried.
            if (status > 0)
                continue;
            if (status < 0)
                ShowStatusError(status);
            return;
        }
        if (status == 0)
            return;
        if (status == kAffectedOther) {
            showValue(control, property, kind, value);
            // A write-only property cannot be read back, so its control's state is left alone.
            if ((property.get_flags() & VZ_FLAG_WRITE_ONLY) == 0) {
                TextValue again;
                if (property.get(&again.value) == kInactive)
                    control->Disable();
            }
            handlePropertyEvent(property);
            return;
        }
        if (status == kAllReset) {
            wxLogVerbose(_("Got Reset property notice"));
            QueueRebinding();
            return;
        }
        ShowStatusError(status);
        return;
    }
}

// Walks the property's children; each VZ_EVENT child holds in its value the token of another
// property that the write has affected. That target is read again and its control is updated,
// enabled or disabled. Passing the last child to next_child yields the next one, and token 0 ends
// the walk.
bool dynEvtDialog::handlePropertyEvent(const vz3dcam::PropertyHandle& property) {
    for (vz3dcam::PropertyHandle child = property.next_child(property); child.token() != 0;
         child = property.next_child(child)) {
        if (child.get_type() != VZ_EVENT)
            continue;
        VZValue event{};
        child.get(&event);
        const vz3dcam::PropertyHandle target(property.port(), event.value.ui);
        const int id = ControlOf(target.token());
        wxWindow* control = id == wxID_NONE ? nullptr : FindWindow(id);
        // Affected properties that have no control in this dialog need no refresh.
        if (control == nullptr)
            continue;
        const wxString targetName(OwnName(target).c_str(), wxConvLibc);
        const int32_t kind = ControlKindOf(control->GetClassInfo()->GetClassName());
        wxLogDebug("Processing target %s...", targetName);
        if (kind == kNoControl) {
            wxLogError(_("Could not determine classtype!"));
            continue;
        }
        TextValue read;
        const StatusCode s = target.get(&read.value);
        if (s == kInactive) {
            control->Disable();
            wxLogVerbose(_("Disable %s"), targetName);
        } else if (s >= 0) {
            // A control disabled earlier comes back once its property is active again, unless the
            // property is read-only at present.
            control->Enable((target.get_flags() & VZ_FLAG_READ_ONLY) == 0);
        } else {
            wxLogError(_("Could not propagate PropertyEvent"));
            wxLogError("%s", wxString(vzGetErrorString(s)));
        }
        showValue(control, target, kind, read.value);
    }
    return true;
}

} // namespace vz3dsuite
