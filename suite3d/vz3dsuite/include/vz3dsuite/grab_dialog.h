#pragma once
// vz3dsuite::GrabDialog, "Grab Parameters": where the 3D data come from (an image file, a camera
// on a camera-access port, a GigE camera), the grabber's configuration text, the wait time-out,
// the profiles a range map holds and the 3D factors. It is also the keeper of these settings:
// made without being shown, it reads them ("/GrabSettings" of the per-user configuration) for
// its accessors; destroyed after OK (or after LoadFromConfig) it stores them again.
//
// GUI thread only.
#include <wx/dialog.h>

class wxButton;
class wxComboBox;
class wxConfigBase;
class wxRadioButton;
class wxSpinCtrl;
class wxTextCtrl;
class wxTreeEvent;

namespace vz3dsuite {

class SerialPortTree;

// Where the grab's data come from.
enum GrabInputKind { kInputImageFile = 0, kInputPort = 1, kInputGigE = 2 };

class GrabDialog : public wxDialog {
public:
    // Throws what the port count throws.
    explicit GrabDialog(wxWindow* parent);
    ~GrabDialog() override;

    // The camera number is always 0: the dialog holds one camera.
    int GetInputKind(int camera) const;
    int GetPort(int camera) const; // -1 unless a port is chosen
    int GetFrameHeight(int camera) const;
    int GetFrameWidth(int camera) const;
    wxString GetGrabberParameter(int camera) const;
    int GetTimeout(int camera) const;
    int GetMaxProfiles() const;
    int GetCameraType() const;
    float GetFactorG() const { return factorG; }
    float GetFactorU() const { return factorU; }
    float GetFactorV() const { return factorV; }

    void SetInputKind(int camera, int kind);
    void UpdateControls();

    // The grab group "/Sindrava" of a settings file. Loading also makes the dialog store the
    // loaded values as the user's settings when it is destroyed.
    void LoadFromConfig(wxConfigBase& config);
    void SaveToConfig(wxConfigBase& config) const;

    SerialPortTree* GetPortTree() const { return portTree; }

private:
    void CreateCameraSelection(wxSizer* top);
    void CreateCameraConfiguration(wxSizer* top);
    void CreateRangeMap(wxSizer* top);
    void WriteSettings(wxConfigBase& config, const wxString& group) const;

    void OnOK(wxCommandEvent& event);
    void OnChooseConfigFile(wxCommandEvent& event);
    void OnRadio(wxCommandEvent& event);
    void OnFactorText(wxCommandEvent& event);
    void OnPortActivated(wxTreeEvent& event);
    void OnSelectionChanged(wxTreeEvent& event);

    float factorG = 1.0f, factorU = 1.0f, factorV = 1.0f;
    wxSpinCtrl* heightSpin = nullptr;
    wxSpinCtrl* widthSpin = nullptr;
    wxTextCtrl* parameterText = nullptr;
    wxSpinCtrl* timeoutSpin = nullptr;
    wxSpinCtrl* maxProfilesSpin = nullptr;
    wxButton* okButton = nullptr;
    SerialPortTree* portTree = nullptr;
    wxRadioButton* fileRadio = nullptr;
    wxRadioButton* portRadio = nullptr;
    wxRadioButton* gigeRadio = nullptr;
    wxButton* chooseButton = nullptr;
    wxComboBox* cameraTypeChoice = nullptr;
    wxTextCtrl* factorTexts[3] = {nullptr, nullptr, nullptr}; // U, V, G
    wxString configFileFolder;

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
