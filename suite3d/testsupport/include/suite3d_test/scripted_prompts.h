#pragma once
// The prompts of the 3D suite answered by a test: every question is recorded, and answered from
// the queue of its kind, or with the answer of a user who cancels when the queue is empty
// (wxCANCEL / wxID_CANCEL, an empty file name or list, -1). Installed while the object lives.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "vz3dsuite/prompts.h"

namespace suite3d_test {

struct Prompt {
    std::string kind; // "MessageBox", "MessageDialog", "FileSelector", "FilesSelector",
                      // "NumberFromUser", "ShowModal"
    std::string message;
    std::string caption;
    long style = 0;
    wxWindow* parent = nullptr;
    std::string default_path;         // FileSelector: the folder it starts in
    long value = 0, min = 0, max = 0; // NumberFromUser: what it proposed and allowed
    std::string filter;               // FileSelector and FilesSelector: the wildcard
};

class ScriptedPrompts : public vz3dsuite::Prompts {
public:
    ScriptedPrompts();
    ~ScriptedPrompts() override;

    std::deque<int> buttons;                         // MessageBox and MessageDialog answers
    std::deque<std::string> files;                   // FileSelector answers
    std::deque<std::vector<std::string>> file_lists; // FilesSelector answers
    std::deque<long> numbers;                        // NumberFromUser answers
    std::deque<int> dialog_results;                  // ShowModal answers
    // ShowModal runs: what a user does in the dialog; the dialog's return code is the answer.
    // Taken before dialog_results.
    std::deque<std::function<void(wxDialog&)>> dialog_actions;
    std::vector<Prompt> asked;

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

private:
    vz3dsuite::Prompts* previous_;
};

} // namespace suite3d_test
