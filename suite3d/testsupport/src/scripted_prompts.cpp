// The scripted prompts: each question recorded and answered from its queue, or cancelled when
// the queue is empty.
#include "suite3d_test/scripted_prompts.h"

#include <wx/defs.h>
#include <wx/dialog.h>

namespace suite3d_test {

namespace {

// Both arguments must give the same T, hence the int{...} and -1L at the callers: a bare
// enumerator such as wxID_CANCEL would not match a queue of int.
template <class T>
T Take(std::deque<T>& queue, T otherwise) {
    if (queue.empty())
        return otherwise;
    // Copied before the pop, which destroys the element that front() refers to.
    T value = queue.front();
    queue.pop_front();
    return value;
}

} // namespace

// previous_ is declared last, so the queues and the record already exist when this object is
// installed.
ScriptedPrompts::ScriptedPrompts() : previous_(vz3dsuite::SetPrompts(this)) {}

ScriptedPrompts::~ScriptedPrompts() {
    // Nested objects have to end in reverse order, or a prompter that is already gone would be put
    // back.
    vz3dsuite::SetPrompts(previous_);
}

int ScriptedPrompts::MessageBox(const wxString& message, const wxString& caption, long style,
                                wxWindow* parent) {
    // Recorded before the answer is taken, so a question that finds its queue empty is still
    // listed.
    asked.push_back({"MessageBox", message.utf8_string(), caption.utf8_string(), style, parent, "",
                     0, 0, 0, ""});
    return Take(buttons, int{wxCANCEL});
}

int ScriptedPrompts::MessageDialog(wxWindow* parent, const wxString& message,
                                   const wxString& caption, long style) {
    asked.push_back({"MessageDialog", message.utf8_string(), caption.utf8_string(), style, parent,
                     "", 0, 0, 0, ""});
    // Shares its queue with MessageBox but cancels with an ID instead of a style flag, so a test
    // must queue the form the coming call expects.
    return Take(buttons, int{wxID_CANCEL});
}

wxString ScriptedPrompts::FileSelector(const wxString& message, const wxString& default_path,
                                       const wxString&, const wxString&, const wxString& wildcard,
                                       int flags, wxWindow* parent) {
    // The flags are kept as the style; the default file name and the extension are not recorded.
    asked.push_back({"FileSelector", message.utf8_string(), "", flags, parent,
                     default_path.utf8_string(), 0, 0, 0, wildcard.utf8_string()});
    return wxString::FromUTF8(Take(files, std::string()));
}

wxArrayString ScriptedPrompts::FilesSelector(const wxString& message, const wxString& wildcard,
                                             wxWindow* parent) {
    asked.push_back({"FilesSelector", message.utf8_string(), "", 0, parent, "", 0, 0, 0,
                     wildcard.utf8_string()});
    wxArrayString paths;
    for (const std::string& path : Take(file_lists, std::vector<std::string>()))
        paths.Add(wxString::FromUTF8(path));
    return paths;
}

long ScriptedPrompts::NumberFromUser(const wxString& message, const wxString&,
                                     const wxString& caption, long value, long min, long max,
                                     wxWindow* parent) {
    // The range is only recorded: a queued number outside min..max is returned as it is.
    asked.push_back({"NumberFromUser", message.utf8_string(), caption.utf8_string(), 0, parent, "",
                     value, min, max, ""});
    return Take(numbers, -1L);
}

int ScriptedPrompts::ShowModal(wxDialog& dialog) {
    // Recorded before the action runs, so questions the action raises come after this one.
    asked.push_back(
        {"ShowModal", dialog.GetTitle().utf8_string(), "", 0, nullptr, "", 0, 0, 0, ""});
    if (!dialog_actions.empty()) {
        // Copied and popped before it runs, so an action that opens another dialog leaves that one
        // the next entry.
        const auto action = dialog_actions.front();
        dialog_actions.pop_front();
        action(dialog);
        // The dialog is not really shown, so the action has to leave the return code the caller
        // should see.
        return dialog.GetReturnCode();
    }
    return Take(dialog_results, int{wxID_CANCEL});
}

} // namespace suite3d_test
