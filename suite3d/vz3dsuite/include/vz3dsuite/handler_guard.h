#pragma once
// The guard of every event handler that reaches a camera, a map or a file: the handler's work
// runs inside it; a failure is shown through the prompts as a modal error box (OK, error icon)
// and the program goes on. An orv3d::Error (a failure of the 3D libraries, also a transient
// loss) shows its own text, read as UTF-8; any other exception the command's fixed text, in
// which "%s" stands for the exception's what() where the command's text has one. Failures
// outside the guard end at the application's last resort (VZ3DSuite::OnExceptionInMainLoop).
//
// GUI thread only.
#include <functional>

#include <wx/string.h>

class wxWindow;

namespace vz3dsuite {

// What the error box of a command says when its work fails.
struct CommandErrorBox {
    wxString caption;    // "Error Opening Image"
    wxString fixed_text; // "There was an unknown error loading the file"
    wxWindow* parent = nullptr;
};

// Runs `work`; true when it ended without an exception, false after the box was shown.
bool RunGuarded(const CommandErrorBox& box, const std::function<void()>& work);

// The box of the map windows' work on their maps (showing, converting, drawing).
CommandErrorBox MapWindowErrorBox(wxWindow* parent);

// The text an exception shows in `box`; the exception being handled (call it in a catch block).
wxString ErrorTextOfCurrentException(const CommandErrorBox& box);

} // namespace vz3dsuite
