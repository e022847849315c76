// Tool images cut from the built-in strip.
#include "vz3dsuite/tool_images.h"

#include <cstddef>

#include <wx/image.h>
#include <wx/mstream.h>

#include "vz3dsuite/main_frame_commands.h"

namespace vz3dsuite {

namespace resources {
// Holds the tool pictures as one PNG linked into the program, which is decoded at the first
// request, kept for the run and cut into one square per index.
extern const unsigned char kToolImagesPng[];
extern const std::size_t kToolImagesPng_size;
} // namespace resources

wxBitmap ToolImage(int index) {
    static const wxImage strip = [] {
        wxMemoryInputStream stream(resources::kToolImagesPng, resources::kToolImagesPng_size);
        wxImage image;
        image.LoadFile(stream, wxBITMAP_TYPE_PNG);
        return image;
    }();
    const int size = kToolImageSize;
    // An index outside the strip, or a strip that did not decode, still gets a bitmap of the usual
    // size.
    if (!strip.IsOk() || index < 0 || (index + 1) * size > strip.GetWidth())
        return wxBitmap(size, size);
    return wxBitmap(strip.GetSubImage(wxRect(index * size, 0, size, size)));
}

} // namespace vz3dsuite
