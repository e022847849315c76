// The toolkit's prompts, and the prompts in use, replaceable by a test.
#include "vz3dsuite/prompts.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/numdlg.h>

#include "vz3dsuite/working_directory.h"

namespace vz3dsuite {

namespace {

// Null means that the toolkit's prompts are in use. The pointer is not owned here.
Prompts* g_installed = nullptr;

// Where a chooser given no folder starts: the user's working folder, not the program's folder
// that the suite makes the working directory.
wxString StartFolder(const wxString& given) {
    return given.empty() ? UserWorkingDirectory() : given;
}

} // namespace

int ToolkitPrompts::MessageBox(const wxString& message, const wxString& caption, long style,
                               wxWindow* parent) {
    return wxMessageBox(message, caption, style, parent);
}

int ToolkitPrompts::MessageDialog(wxWindow* parent, const wxString& message,
                                  const wxString& caption, long style) {
    wxMessageDialog dialog(parent, message, caption, style);
    return dialog.ShowModal();
}

// An empty result means that the user cancelled; `wxFileSelector` has no other sign for it.
wxString ToolkitPrompts::FileSelector(const wxString& message, const wxString& default_path,
                                      const wxString& default_file, const wxString& extension,
                                      const wxString& wildcard, int flags, wxWindow* parent) {
    return wxFileSelector(message, StartFolder(default_path), default_file, extension, wildcard,
                          flags, parent);
}

wxArrayString ToolkitPrompts::FilesSelector(const wxString& message, const wxString& wildcard,
                                            wxWindow* parent) {
    wxFileDialog dialog(parent, message, StartFolder(wxEmptyString), wxEmptyString, wildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    wxArrayString paths;
    // `GetPaths` is called only after OK, so cancelling gives an empty list.
    if (dialog.ShowModal() == wxID_OK)
        dialog.GetPaths(paths);
    return paths;
}

// `wxGetNumberFromUser` returns -1 on cancel, so a caller whose range includes -1 cannot tell the
// two apart.
long ToolkitPrompts::NumberFromUser(const wxString& message, const wxString& prompt,
                                    const wxString& caption, long value, long min, long max,
                                    wxWindow* parent) {
    return wxGetNumberFromUser(message, prompt, caption, value, min, max, parent);
}

// The dialog stays the caller's, which can still read its controls after this returns.
int ToolkitPrompts::ShowModal(wxDialog& dialog) {
    return dialog.ShowModal();
}

// The toolkit's prompts are built on the first call and last until the program ends. A caller that
// holds on to the reference will not notice a later `SetPrompts`, so ask again for each prompt.
Prompts& GetPrompts() {
    static ToolkitPrompts toolkit;
    return g_installed != nullptr ? *g_installed : toolkit;
}

// Returns the prompts installed before, null if there were none, so that a caller can put them
// back afterwards. The new object must outlive its time as the installed one; passing null goes
// back to the toolkit's.
Prompts* SetPrompts(Prompts* prompts) {
    Prompts* old = g_installed;
    g_installed = prompts;
    return old;
}

} // namespace vz3dsuite
