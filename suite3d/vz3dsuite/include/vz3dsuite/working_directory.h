#pragma once
// Makes the program's own folder the working directory, as the suite does before it opens file
// and port dialogs and before grabbing. Nothing in the suite depends on it: plug-ins, drivers and
// resources are found by absolute path (resource_paths.h).
//
// GUI thread only.
namespace vz3dsuite {
void SetWorkingDirectoryToExecutable();
}
