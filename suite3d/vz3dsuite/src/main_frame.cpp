#include "vz3dsuite/main_frame.h"

#include <wx/app.h>

#include "vz3dcam/camera.h"
#include "vz3dsuite/window_geometry.h"

namespace vz3dsuite {

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_CLOSE(MainFrame::OnClose)
wxEND_EVENT_TABLE()
    // clang-format on

    MainFrame::MainFrame()
    : wxFrame(nullptr, wxID_ANY, wxTheApp->GetAppName(), wxDefaultPosition, wxSize(640, 480),
              wxDEFAULT_FRAME_STYLE, "frame") {
    // The count is not kept: the call fills the interface's port table.
    vz3dcam::get_num_ports();
    SetClientSize(1024, 1024);
    RestoreWindowGeometry(kMainWindowName, this);
}

MainFrame::~MainFrame() = default;

void MainFrame::OnClose(wxCloseEvent&) {
    SaveWindowGeometry(kMainWindowName, this);
    Destroy();
}

} // namespace vz3dsuite
