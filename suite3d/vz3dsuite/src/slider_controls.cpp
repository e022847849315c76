// The slider panel: its slider and text built on creation, value and range scaled, changes sent
// as events, and the resource handler that makes each kind.
#include "vz3dsuite/slider_controls.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "platform/numbers.h"
#include "vz3dsuite/float_setting.h"
#include "vz3dsuite/prompts.h"

namespace vz3dsuite {

// The run-time class names a resource asks for; the class information names wxPanel as base.
wxIMPLEMENT_DYNAMIC_CLASS(IntSlider, wxPanel);
wxIMPLEMENT_DYNAMIC_CLASS(CurvixSlider, wxPanel);
wxIMPLEMENT_DYNAMIC_CLASS(LogSlider, wxPanel);
wxIMPLEMENT_DYNAMIC_CLASS(ValueSlider, wxPanel);

SliderPanel::SliderPanel(SliderScale scale, int border, int textWidth)
    : scale(scale), border(border), textWidth(textWidth) {
    Bind(wxEVT_CREATE, &SliderPanel::OnCreate, this);
    for (const auto& type : {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
                             wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBRELEASE})
        Bind(type, &SliderPanel::OnScroll, this);
    Bind(wxEVT_SCROLL_THUMBTRACK, &SliderPanel::OnThumbTrack, this);
    Bind(wxEVT_TEXT_ENTER, &SliderPanel::OnTextEnter, this, kSliderTextId);
}

bool SliderPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& position,
                         const wxSize& size, long style, const wxString& name) {
    if (!wxPanel::Create(parent, id, position, size, style, name))
        return false;
    // Now, not at the create event: GTK sends that only when the window is realized, which a
    // hidden notebook page never is.
    CreateControls();
    return true;
}

void SliderPanel::OnCreate(wxWindowCreateEvent& event) {
    event.Skip();
    if (event.GetWindow() == this && !created)
        CreateControls();
}

void SliderPanel::CreateControls() {
    created = true;
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    slider = new wxSlider(this, kSliderChildId, 1, 0, 100, wxDefaultPosition, wxSize(100, -1),
                          wxSL_HORIZONTAL, wxDefaultValidator, "slider");
    row->Add(slider, 0, wxALIGN_CENTER | wxALL, border);
    text = new wxTextCtrl(this, kSliderTextId, wxEmptyString, wxDefaultPosition,
                          wxSize(textWidth, -1), wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
    row->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, border);
    outer->Add(row, 0, wxALIGN_RIGHT, border);
    SetSizer(outer);
    outer->Fit(this);
    outer->SetSizeHints(this);
    range.step = 1.0f;
    SetScaledRange(0.0f, 100.0f);
}

void SliderPanel::SetScaledRange(float min, float max) {
    range = MakeSliderRange(min, max);
    if (slider != nullptr)
        slider->SetRange(LowestPosition(scale, range), HighestPosition(range));
    // The widest texts of the range: its ends, and where the float texts change their number of
    // decimals (999.999 is the widest below 1000, 9999.99 below 10000).
    std::vector<wxString> texts;
    std::vector<double> values{range.min, range.max};
    if (scale == SliderScale::Log || scale == SliderScale::Value)
        for (double edge : {999.999, 9999.99, -999.999, -9999.99})
            if (edge >= range.min && edge <= range.max)
                values.push_back(edge);
    for (double v : values) {
        texts.push_back(SliderSetText(scale, v));
        texts.push_back(SliderMoveText(scale, v));
    }
    FitText(texts);
}

void SliderPanel::SetScaledValue(double v) {
    value = v;
    if (text != nullptr) {
        text->SetValue(SliderSetText(scale, v));
        FitText({text->GetValue()});
    }
    if (slider != nullptr)
        slider->SetValue(SliderPosition(scale, range, v));
}

void SliderPanel::FitText(const std::vector<wxString>& texts) {
    if (text == nullptr)
        return;
    int wanted = std::max(textWidth, text->GetMinSize().x);
    for (const wxString& t : texts)
        wanted = std::max(wanted, text->GetSizeFromTextSize(text->GetTextExtent(t)).x);
    if (wanted <= text->GetMinSize().x)
        return;
    text->SetMinSize(wxSize(wanted, -1));
    GetSizer()->SetSizeHints(this);
    for (wxWindow* w = this; w != nullptr && !w->IsTopLevel(); w = w->GetParent())
        w->InvalidateBestSize();
    if (wxWindow* parent = GetParent()) {
        parent->Layout();
        parent->FitInside(); // a scrolled page takes the new width into its contents
    }
    // On a page not shown the toolkit sends no size events: the panel lays out its children now.
    Layout();
}

void SliderPanel::TakePosition() {
    value = SliderValue(scale, range, slider->GetValue());
    UpdateControl(kSliderChildId);
}

void SliderPanel::UpdateControl(int id) {
    if (id == kSliderChildId) {
        text->SetValue(SliderMoveText(scale, value));
        FitText({text->GetValue()});
    }
}

void SliderPanel::OnScroll(wxScrollEvent&) {
    TakePosition();
    sendUpdate();
}

void SliderPanel::OnThumbTrack(wxScrollEvent&) {
    TakePosition();
    // Float sliders tell at the release; integer ones at every step.
    if (scale == SliderScale::Int || scale == SliderScale::Curvix)
        sendUpdate();
}

void SliderPanel::OnTextEnter(wxCommandEvent&) {
    const wxString typed = text->GetValue();
    const bool integer = scale == SliderScale::Int || scale == SliderScale::Curvix;
    bool parsed = false;
    double number = 0.0;
    if (integer) {
        long v = 0;
        parsed = typed.ToLong(&v, 10);
        number = static_cast<double>(v);
    } else {
        // Typed with a decimal point whatever the desktop's locale; text left over is refused.
        const auto read = platform::parse_double(typed.utf8_string());
        parsed = read.has_value();
        number = read.value_or(0.0);
    }
    if (!parsed) {
        text->SetValue(SliderMoveText(scale, value));
        GetPrompts().MessageDialog(
            nullptr, integer ? _("You didn't enter a integer value") : FloatRefusalText(),
            _("Value error"), wxICON_INFORMATION | wxCANCEL);
        return;
    }
    value = integer ? number : static_cast<float>(number);
    slider->SetValue(SliderPosition(scale, range, value));
    sendUpdate();
}

void SliderPanel::sendUpdate() {
    wxCommandEvent update(wxEVT_TEXT_ENTER, GetId());
    update.SetEventObject(this);
    update.SetString(text != nullptr ? text->GetValue() : wxString());
    wxWindow* parent = GetParent();
    if (parent == nullptr || !parent->HandleWindowEvent(update))
        GetPrompts().MessageDialog(nullptr, _("Couldn't find event handler"), _("Info"),
                                   wxICON_INFORMATION);
}

namespace {

// Creates the four controls for the resource nodes of their class names.
class SliderXmlHandler : public wxXmlResourceHandler {
public:
    SliderXmlHandler() { AddWindowStyles(); }

    wxObject* DoCreateResource() override {
        SliderPanel* control = nullptr;
        const wxString cls = GetClass();
        if (m_instance != nullptr)
            control = dynamic_cast<SliderPanel*>(m_instance);
        else if (cls == "IntSlider")
            control = new IntSlider();
        else if (cls == "CurvixSlider")
            control = new CurvixSlider();
        else if (cls == "LogSlider")
            control = new LogSlider();
        else
            control = new ValueSlider();
        control->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(),
                        GetStyle(wxT("style"), wxTAB_TRAVERSAL), GetName());
        SetupWindow(control);
        return control;
    }
    bool CanHandle(wxXmlNode* node) override {
        return IsOfClass(node, "IntSlider") || IsOfClass(node, "CurvixSlider") ||
               IsOfClass(node, "LogSlider") || IsOfClass(node, "ValueSlider");
    }
};

} // namespace

void RegisterSliderResourceHandler() {
    static const bool added = (wxXmlResource::Get()->AddHandler(new SliderXmlHandler), true);
    (void)added;
}

} // namespace vz3dsuite
