#pragma once
// The program's icon, from the PNG image built into the program (the image handlers must be
// registered). Invalid when the image cannot be read.
#include <wx/icon.h>

namespace vz3dsuite {
wxIcon ProgramIcon();
}
