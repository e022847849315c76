#pragma once
// The one interface through which the 3D suite asks the user anything modal: message boxes and
// message dialogs, file selectors, number prompts and the modal run of its own dialogs. The
// program uses the toolkit's prompts; tests install a script in their place (SetPrompts), so
// that every question is answered and recorded without a window waiting for a person.
//
// GUI thread only. The installed object is not owned: it must outlive its use.
#include <wx/arrstr.h>
#include <wx/string.h>

class wxDialog;
class wxWindow;

namespace vz3dsuite {

class Prompts {
public:
    virtual ~Prompts() = default;

    // wxMessageBox: the button pressed (wxOK, wxYES, wxNO, wxCANCEL).
    virtual int MessageBox(const wxString& message, const wxString& caption, long style,
                           wxWindow* parent) = 0;
    // A modal wxMessageDialog: its result (wxID_OK, wxID_YES, wxID_NO, wxID_CANCEL).
    virtual int MessageDialog(wxWindow* parent, const wxString& message, const wxString& caption,
                              long style) = 0;
    // wxFileSelector: the chosen path, empty when cancelled.
    virtual wxString FileSelector(const wxString& message, const wxString& default_path,
                                  const wxString& default_file, const wxString& extension,
                                  const wxString& wildcard, int flags, wxWindow* parent) = 0;
    // A modal open-file dialog in which several existing files can be chosen: their full paths in
    // the order the dialog gives them, none when cancelled.
    virtual wxArrayString FilesSelector(const wxString& message, const wxString& wildcard,
                                        wxWindow* parent) = 0;
    // wxGetNumberFromUser: the number, -1 when cancelled.
    virtual long NumberFromUser(const wxString& message, const wxString& prompt,
                                const wxString& caption, long value, long min, long max,
                                wxWindow* parent) = 0;
    // Runs one of the program's dialogs modally: its return code.
    virtual int ShowModal(wxDialog& dialog) = 0;
};

// The toolkit's own prompts.
class ToolkitPrompts : public Prompts {
public:
    int MessageBox(const wxString& message, const wxString& caption, long style,
                   wxWindow* parent) override;
    int MessageDialog(wxWindow* parent, const wxString& message, const wxString& caption,
                      long style) override;
    wxString FileSelector(const wxString& message, const wxString& default_path,
                          const wxString& default_file, const wxString& extension,
                          const wxString& wildcard, int flags, wxWindow* parent) override;
    wxArrayString FilesSelector(const wxString& message, const wxString& wildcard,
                                wxWindow* parent) override;
    long NumberFromUser(const wxString& message, const wxString& prompt, const wxString& caption,
                        long value, long min, long max, wxWindow* parent) override;
    int ShowModal(wxDialog& dialog) override;
};

// The prompts in use: the toolkit's unless others are installed.
Prompts& GetPrompts();
// Installs `prompts` (null: the toolkit's again); returns the one installed before.
Prompts* SetPrompts(Prompts* prompts);

} // namespace vz3dsuite
