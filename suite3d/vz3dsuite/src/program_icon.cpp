// The program's icon decoded from its built-in PNG.
#include "vz3dsuite/program_icon.h"

#include <cstddef>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>

namespace vz3dsuite {

namespace resources {
extern const unsigned char kProgramIconPng[];
extern const std::size_t kProgramIconPng_size;
} // namespace resources

wxIcon ProgramIcon() {
    wxMemoryInputStream stream(resources::kProgramIconPng, resources::kProgramIconPng_size);
    wxImage image;
    wxIcon icon;
    if (image.LoadFile(stream, wxBITMAP_TYPE_PNG))
        icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

} // namespace vz3dsuite
