#pragma once
// The images of the tools, 24 x 24 each, cut from one strip built into the program (the PNG
// handler must be registered). Index as in main_frame_commands.h.
#include <wx/bitmap.h>

namespace vz3dsuite {
wxBitmap ToolImage(int index);
}
