// The working directory set to the program's folder.
#include "vz3dsuite/working_directory.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace vz3dsuite {

void SetWorkingDirectoryToExecutable() {
    const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    wxSetWorkingDirectory(program.GetPath(wxPATH_GET_VOLUME, wxPATH_NATIVE));
}

} // namespace vz3dsuite
