#pragma once
// Makes the program's own folder the working directory, as the suite does before it opens file
// and port dialogs and before grabbing. Nothing in the suite depends on it: plug-ins, drivers and
// resources are found by absolute path (resource_paths.h). The folder the user started the suite
// in is kept: file choosers start there, not in the program's folder.
//
// GUI thread only.
#include <wx/string.h>

namespace vz3dsuite {
void SetWorkingDirectoryToExecutable();
// The working directory the process started with (empty when it could not be read).
wxString UserWorkingDirectory();
} // namespace vz3dsuite
