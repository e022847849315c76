#pragma once
// vz3dsuite::MainFrame, the single main window of the 3D suite: titled with the application's
// name, it asks the 3D camera interface for its ports when it is made (a failure there ends the
// start-up), takes the geometry stored under "Main" and stores it again when it closes.
//
// GUI thread only.
#include <wx/frame.h>

namespace vz3dsuite {

class MainFrame : public wxFrame {
public:
    // Throws what the port count throws.
    MainFrame();
    ~MainFrame() override;

private:
    void OnClose(wxCloseEvent& event);

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
