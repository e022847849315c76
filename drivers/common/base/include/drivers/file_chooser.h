#pragma once
// The open-file dialog through which several drivers ask for a configuration or image file when
// their configuration names none. The dialog itself is provided from outside: by default there is
// no display and every request is cancelled; tests (and, later, a graphical front end) install a
// provider that answers.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv3d::driver {

struct OpenFileRequest {
    std::string title;
    // (display text, patterns separated by ';'), in order.
    std::vector<std::pair<std::string, std::string>> filters;
    size_t buffer_chars = 260; // room for the selection, terminators included
    bool file_must_exist = true;
    bool path_must_exist = true;
    bool multiple_selection = false;
    bool keep_current_folder = false;
    std::string initial_folder; // the process's current folder when the request is made
};

// What a confirmed dialog returns, in the dialog's own form: either one full path (strings has
// one entry and file_offset lies inside it), or a folder followed by file names in that folder.
struct OpenFileSelection {
    std::vector<std::string> strings;
    size_t file_offset = 0;
};

struct OpenFileResult {
    bool confirmed = false;
    OpenFileSelection selection;
};

using FileChooserProvider = std::function<OpenFileResult(const OpenFileRequest&)>;

// Installs the provider that answers every request (an empty one restores the headless default);
// returns the previous one. The library that installs a provider stays loaded until the process
// ends, so that the provider outlives the library's unloading.
FileChooserProvider SetFileChooserProvider(FileChooserProvider provider);

// Shows the dialog: fills in the initial folder, asks the provider, and refuses a selection that
// does not fit the request's buffer (as the dialog does) by reporting a cancel.
OpenFileResult ChooseFile(OpenFileRequest request);

// The full paths of a confirmed selection, in the order the dialog returned them.
std::vector<std::string> SelectedPaths(const OpenFileSelection& selection);

// ChooseFile for a single file: its full path, or nothing when the dialog was cancelled.
std::optional<std::string> ChooseOneFile(OpenFileRequest request);

} // namespace orv3d::driver
