#pragma once
// IntSlider, CurvixSlider, LogSlider and ValueSlider: a horizontal slider and a text field that
// edit one number (scales in slider_scales.h). A dialog resource creates them by class name
// (RegisterSliderResourceHandler); they build their children when created, so a control on a
// notebook page never shown still takes its range and value. A finished change goes to the
// parent window as a wxEVT_TEXT_ENTER command event of the control's id whose string is the
// text shown; "Couldn't find event handler" when no window takes it. The text field is as wide as
// the texts of its range and value need.
//
// GUI thread only.
#include <vector>

#include <wx/panel.h>

#include "vz3dsuite/slider_scales.h"

class wxScrollEvent;
class wxSlider;
class wxTextCtrl;
class wxWindowCreateEvent;

namespace vz3dsuite {

// The children's ids.
inline constexpr int kSliderChildId = 10001;
inline constexpr int kSliderTextId = 10002;

// What the four controls share: the children, the scale and the change notification.
class SliderPanel : public wxPanel {
public:
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                const wxString& name = wxPanelNameStr);

    wxSlider* GetSlider() const { return slider; }
    wxTextCtrl* GetText() const { return text; }
    const SliderRange& GetRange() const { return range; }

    void sendUpdate();

protected:
    SliderPanel(SliderScale scale, int border, int textWidth);
    void SetScaledRange(float min, float max);
    void SetScaledValue(double v);
    double ScaledValue() const { return value; }

private:
    void CreateControls();
    // Widens the text field to show each of `texts` whole (never below its given width) and
    // lays out the windows around it again; a field wide enough stays as it is.
    void FitText(const std::vector<wxString>& texts);
    void OnCreate(wxWindowCreateEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnThumbTrack(wxScrollEvent& event);
    void OnTextEnter(wxCommandEvent& event);
    void UpdateControl(int id);
    void TakePosition();

    SliderScale scale;
    int border, textWidth;
    wxSlider* slider = nullptr;
    wxTextCtrl* text = nullptr;
    SliderRange range;
    double value = 0.0;
    bool created = false;
};

class IntSlider : public SliderPanel {
public:
    IntSlider() : SliderPanel(SliderScale::Int, 2, 40) {}
    void SetRange(int min, int max) {
        SetScaledRange(static_cast<float>(min), static_cast<float>(max));
    }
    void SetValue(int v) { SetScaledValue(v); }
    int GetValue() const { return static_cast<int>(ScaledValue()); }

protected:
    explicit IntSlider(SliderScale scale) : SliderPanel(scale, 2, 40) {}

    wxDECLARE_DYNAMIC_CLASS(IntSlider);
};

class CurvixSlider : public IntSlider {
public:
    CurvixSlider() : IntSlider(SliderScale::Curvix) {}

    wxDECLARE_DYNAMIC_CLASS(CurvixSlider);
};

class LogSlider : public SliderPanel {
public:
    LogSlider() : SliderPanel(SliderScale::Log, 5, 50) {}
    void SetRange(float min, float max) { SetScaledRange(min, max); }
    void SetValue(float v) { SetScaledValue(v); }
    float GetValue() const { return static_cast<float>(ScaledValue()); }

protected:
    explicit LogSlider(SliderScale scale) : SliderPanel(scale, 5, 50) {}

    wxDECLARE_DYNAMIC_CLASS(LogSlider);
};

class ValueSlider : public LogSlider {
public:
    ValueSlider() : LogSlider(SliderScale::Value) {}

    wxDECLARE_DYNAMIC_CLASS(ValueSlider);
};

// Lets dialog resources create the four controls by their class names (once per program).
void RegisterSliderResourceHandler();

} // namespace vz3dsuite
