// Escape closing a top-level window as its close button does.
#include "vz3dsuite/close_on_escape.h"

#include <wx/event.h>
#include <wx/toplevel.h>

namespace vz3dsuite {

void CloseOnEscape(wxTopLevelWindow& window) {
    window.Bind(wxEVT_CHAR_HOOK, [&window](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
            window.Close();
            return;
        }
        event.Skip();
    });
}

} // namespace vz3dsuite
