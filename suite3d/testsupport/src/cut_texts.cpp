// The check of cut texts: each control's size against the toolkit's best size or its text's
// extent, and its rectangle against the windows it lies in.
#include "suite3d_test/cut_texts.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>

namespace suite3d_test {

// The windows are told apart with dynamic_cast: the toolkit's own cast macro first converts its
// argument statically to the class asked for, undefined for a window of another class.
namespace {

std::string Describe(wxWindow* control, const wxString& text) {
    return wxString(control->GetClassInfo()->GetClassName()).utf8_string() + " '" +
           (text.empty() ? control->GetName() : text).utf8_string() + "'";
}

// The text a control shows, and whether the toolkit's best size is the room it needs.
bool ShowsItsBestSize(wxWindow* w, wxString& text) {
    if (auto* label = dynamic_cast<wxStaticText*>(w)) {
        text = label->GetLabel();
        return true;
    }
    if (dynamic_cast<wxButton*>(w) != nullptr || dynamic_cast<wxCheckBox*>(w) != nullptr ||
        dynamic_cast<wxRadioButton*>(w) != nullptr || dynamic_cast<wxToggleButton*>(w) != nullptr ||
        dynamic_cast<wxRadioBox*>(w) != nullptr) {
        text = w->GetLabel();
        return true;
    }
    if (auto* choice = dynamic_cast<wxChoice*>(w)) {
        text = choice->GetStringSelection();
        return true;
    }
    if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
        text = combo->GetValue();
        return true;
    }
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(w)) {
        text = wxString::Format("%d", spin->GetValue());
        return true;
    }
    if (dynamic_cast<wxSlider*>(w) != nullptr)
        return true;
    return false;
}

// A single-line text field's text.
bool ShowsAText(wxWindow* w, wxString& text) {
    if (auto* field = dynamic_cast<wxTextCtrl*>(w); field != nullptr && !field->IsMultiLine()) {
        text = field->GetValue();
        return true;
    }
    return false;
}

void CheckRoom(wxWindow* w, std::vector<std::string>& cut) {
    const wxSize size = w->GetSize();
    wxString text;
    if (ShowsAText(w, text)) {
        if (text.empty())
            return;
        const wxSize needed =
            static_cast<wxControl*>(w)->GetSizeFromTextSize(w->GetTextExtent(text));
        if (size.x < needed.x)
            cut.push_back(Describe(w, text) + ": " + std::to_string(size.x) + " wide, needs " +
                          std::to_string(needed.x));
        return;
    }
    if (ShowsItsBestSize(w, text)) {
        const wxSize best = w->GetBestSize();
        if (size.x < best.x || size.y < best.y)
            cut.push_back(Describe(w, text) + ": " + std::to_string(size.x) + "x" +
                          std::to_string(size.y) + ", needs " + std::to_string(best.x) + "x" +
                          std::to_string(best.y));
    }
}

// The window's rectangle inside its parent's client area, in the toolkit's own coordinates (a
// window's place on the screen is not settled while it is scrolled out of view). Each window is
// looked at inside its own parent, so a control cut by any window around it is found. Not for the
// windows of a top-level window (its tool and status rows lie outside the client area), of one
// that scrolls its contents, or a notebook's pages (the notebook places them).
void CheckInside(wxWindow* w, std::vector<std::string>& cut) {
    wxWindow* parent = w->GetParent();
    if (parent == nullptr || parent->IsTopLevel() || dynamic_cast<wxScrolledWindow*>(parent) ||
        dynamic_cast<wxBookCtrlBase*>(parent))
        return;
    // A pixel or two over the edge cuts no text (sliders and boxes draw their frame there); an
    // empty window shows nothing.
    if (w->GetSize().x <= 4 || w->GetSize().y <= 4)
        return;
    const wxRect rect = w->GetRect().Deflate(2);
    const wxRect room(wxPoint(0, 0), parent->GetClientSize());
    if (!room.Contains(rect))
        cut.push_back(Describe(w, w->GetLabel()) + " at " + std::to_string(rect.x) + "," +
                      std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
                      std::to_string(rect.height) + " reaches out of " +
                      wxString(parent->GetClassInfo()->GetClassName()).utf8_string() + " '" +
                      parent->GetName().utf8_string() + "', " + std::to_string(room.width) + "x" +
                      std::to_string(room.height));
}

// `w` and what it holds: the windows shown, and every page of a notebook (the toolkit lays out
// the pages not shown at the notebook's size too).
void Walk(wxWindow* w, std::vector<std::string>& cut) {
    if (dynamic_cast<wxControl*>(w) != nullptr)
        CheckRoom(w, cut);
    // A box is the frame of what it holds, which is looked at on its own.
    if (!w->IsTopLevel() && dynamic_cast<wxStaticBox*>(w) == nullptr)
        CheckInside(w, cut);
    const bool book = dynamic_cast<wxBookCtrlBase*>(w) != nullptr;
    for (wxWindow* child : w->GetChildren())
        if (!child->IsTopLevel() && (child->IsShown() || book))
            Walk(child, cut);
}

} // namespace

std::vector<std::string> CutTexts(wxWindow* window) {
    std::vector<std::string> cut;
    if (window != nullptr && window->IsShown())
        Walk(window, cut);
    return cut;
}

} // namespace suite3d_test
