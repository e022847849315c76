#pragma once
// vz3dsuite::ConveyerControl, "Conveyer Control": the modeless dialog of the conveyer controller
// that the camera-access library offers as one more port (served by the plug-in "trundle"). It
// finds that port, checks the device and its firmware, and sets the mode (automatic or manual),
// the travel interval, the delay between direction changes and the laser intensity, and moves
// the conveyer by hand. The port is opened and closed around every operation; a failed write
// shows its message and the operation goes on. Failures to open or close the port are thrown
// (callers run the operations under the handler guard); a failed open of a port that another
// program holds says so after the failure's text. Settings live under
// "/ConveyerControl/" of the per-user configuration; the destructor writes them back.
//
// GUI thread only.
#include <cstdint>
#include <string>

#include <wx/dialog.h>

#include "vz3dsuite/handler_guard.h"

class wxRadioButton;
class wxSlider;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;
class wxButton;

namespace vz3dsuite {

// The error box of conveyer commands whose port cannot be reached.
CommandErrorBox ConveyerErrorBox(wxWindow* parent);

// What the device is sent for the dialog's values.
int32_t ConveyerLiftValue(int32_t intervalCm, int32_t encoder);
float DirectionDelayValue(int32_t delaySeconds);
float LaserIntensityValue(int32_t laserPercent);

class ConveyerControl : public wxDialog {
public:
    static constexpr int kNoDevice = -99;

    explicit ConveyerControl(wxWindow* parent, wxWindowID id = 10000,
                             const wxString& title = "Conveyer Control",
                             const wxPoint& position = wxDefaultPosition,
                             const wxSize& size = wxSize(399, 299),
                             long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER |
                                          wxTAB_TRAVERSAL);
    ~ConveyerControl() override;

    // 0 when the device is a usable conveyer control, kNoDevice otherwise.
    int CheckDevice();
    void SetMode(int32_t mode);   // 0 automatic, 1 manual
    void Move(int32_t direction); // 0 stop, 1 forward, 2 back
    void SetLift();
    void SetDelay();
    void SetLaserIntensity();
    bool IsManual() const { return manual; }
    int32_t GetDirection() const { return direction; }
    int32_t GetPort() const { return port; }
    void UpdateControls();
    // The last port description status; `found` is the conveyer's port, or left as it was.
    int FindDevice(int32_t& found);

private:
    void Init();
    void CreateControls();
    void OpenPort();
    void ClosePort();
    void WriteInt(const char* name, int32_t value);
    void WriteFloat(const char* name, float value);
    bool ReadInt(const char* name, int32_t& value);
    wxWindow* BoxParent();
    void ShowError(const wxString& message);
    void TakeNumberText(wxTextCtrl* text, int32_t invalidReplacement);
    void SetFromText(wxTextCtrl* text, int32_t& value, void (ConveyerControl::*send)());

    void OnAuto(wxCommandEvent& event);
    void OnManual(wxCommandEvent& event);
    void OnIntervalText(wxCommandEvent& event);
    void OnDelayText(wxCommandEvent& event);
    void OnSetInterval(wxCommandEvent& event);
    void OnSetDelay(wxCommandEvent& event);
    void OnLeft(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnRight(wxCommandEvent& event);
    void OnLaser(wxScrollEvent& event);
    void OnCloseButton(wxCommandEvent& event);

    bool manual = true;
    bool portOpen = false;
    bool dying = false;
    int32_t interval = 20;
    int32_t delay = 5;
    int32_t direction = 0;
    int32_t laser = 100;
    int32_t port = -1;
    int32_t encoder = 1024;

    wxRadioButton* autoRadio = nullptr;
    wxRadioButton* manualRadio = nullptr;
    wxTextCtrl* intervalText = nullptr;
    wxButton* intervalButton = nullptr;
    wxTextCtrl* delayText = nullptr;
    wxButton* delayButton = nullptr;
    wxToggleButton* leftToggle = nullptr;
    wxToggleButton* stopToggle = nullptr;
    wxToggleButton* rightToggle = nullptr;
    wxStaticText* laserLabel = nullptr;
    wxSlider* laserSlider = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
