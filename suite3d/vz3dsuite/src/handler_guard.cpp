// Running a handler's work guarded: the failure's text from the current exception, shown in the
// command's error box.
#include "vz3dsuite/handler_guard.h"

#include <exception>

#include <wx/defs.h>
#include <wx/intl.h>

#include "acquire/error.h"
#include "vz3dsuite/prompts.h"

namespace vz3dsuite {

namespace {

// The libraries' texts are 8-bit; what is not UTF-8 is shown byte by byte.
wxString FromLibraryText(const char* text) {
    wxString s = wxString::FromUTF8(text);
    if (s.empty() && text[0] != '\0')
        s = wxString(text, wxConvISO8859_1);
    return s;
}

wxString FixedText(const CommandErrorBox& box, const char* what) {
    wxString text = box.fixed_text;
    text.Replace("%s", FromLibraryText(what));
    return text;
}

} // namespace

wxString ErrorTextOfCurrentException(const CommandErrorBox& box) {
    try {
        throw;
    } catch (const orv3d::Error& e) {
        return FromLibraryText(e.what());
    } catch (const std::exception& e) {
        return FixedText(box, e.what());
    } catch (...) {
        return FixedText(box, "");
    }
}

bool RunGuarded(const CommandErrorBox& box, const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (...) {
        const wxString text = ErrorTextOfCurrentException(box);
        GetPrompts().MessageBox(text, box.caption, wxOK | wxICON_ERROR, box.parent);
        return false;
    }
}

CommandErrorBox MapWindowErrorBox(wxWindow* parent) {
    return {_("Error Showing Range Map"), _("The map cannot be shown: %s"), parent};
}

} // namespace vz3dsuite
