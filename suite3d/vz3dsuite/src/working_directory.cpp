// The working directory set to the program's folder, and the one the user started the suite in.
#include "vz3dsuite/working_directory.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <unistd.h>

#include <climits>
#include <string>

namespace vz3dsuite {

namespace {

// Taken when the program is loaded, before anything changes it.
const std::string g_startFolder = [] {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) : std::string();
}();

} // namespace

void SetWorkingDirectoryToExecutable() {
    const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    wxSetWorkingDirectory(program.GetPath(wxPATH_GET_VOLUME, wxPATH_NATIVE));
}

wxString UserWorkingDirectory() {
    return wxString(g_startFolder.c_str(), *wxConvFileName);
}

} // namespace vz3dsuite
