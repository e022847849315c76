// The grabbing camera made for its source: file cameras with the image chooser's title and
// filters, port cameras, and GigE cameras.
#include "vz3dsuite/camera_creation.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <wx/intl.h>
#include <wx/utils.h>

#include "vz3dcam/camera.h"
#include "vz3dsuite/grab_dialog.h"
#include "vz3dsuite/prompts.h"

namespace vz3dsuite {

namespace {

// The question the file driver asks when its configuration names no image: its title and its
// filters, in its order.
const char* const kImageChooserTitle = "Select Image Files To Grab";
const char* const kImageChooserFilter =
    "All Image Files|*.bmp;*.gif;*.jpg;*.jif;*.jpeg;*.jpe;*.jp2;*.png;*.tga;*.targa;*.tif;*.tiff|"
    "Windows or OS/2 Bitmap File (*.bmp)|*.bmp|"
    "Graphics Interchange Format (*.gif)|*.gif|"
    "Independent JPEG Group (*.jpg, *.jif, *.jpeg, *.jpe)|*.jpg;*.jif;*.jpeg;*.jpe|"
    "JPEG-2000 File Format (*.jp2)|*.jp2|"
    "Portable Network Graphics (*.png)|*.png|"
    "Truevision Targa Files (*.tga, *.targa)|*.tga;*.targa|"
    "Tagged Image File Format (*.tif, *.tiff)|*.tif;*.tiff|"
    "All Files (*.*)|*.*";

} // namespace

bool NamesImageFiles(const std::string& parameter) {
    for (size_t start = 0; start <= parameter.size();) {
        const size_t end = std::min(parameter.find('|', start), parameter.size());
        const std::string item = parameter.substr(start, end - start);
        if (item.rfind("image=", 0) == 0 || item.rfind("listfile=", 0) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string WithChosenImageFiles(const std::string& parameter, wxWindow* parent) {
    if (NamesImageFiles(parameter))
        return parameter;
    wxBusyCursorSuspender chooser; // the user is asked: no hourglass over the dialog
    std::string config = parameter;
    for (const wxString& path :
         GetPrompts().FilesSelector(_(kImageChooserTitle), kImageChooserFilter, parent))
        config += (config.empty() ? "" : "|") +
                  vz3dcam::image_file_config(std::string(path.mb_str(wxConvLibc)));
    return config;
}

std::unique_ptr<vz3dcam::Camera> CreateCameraFromGrabSettings(const GrabDialog& dialog,
                                                              int32_t& port) {
    port = -1;
    // The interface takes its texts in the system's 8-bit encoding.
    const std::string parameter(dialog.GetGrabberParameter(0).mb_str(wxConvLibc));
    switch (dialog.GetInputKind(0)) {
    case kInputImageFile: {
        const std::string config = WithChosenImageFiles(parameter, dialog.GetParent());
        return std::make_unique<vz3dcam::Camera>(dialog.GetFrameWidth(0), dialog.GetFrameHeight(0),
                                                 config.c_str(), dialog.GetCameraType());
    }
    case kInputPort:
        port = dialog.GetPort(0);
        if (port < 0)
            throw std::invalid_argument("No camera port is chosen: choose one with Config & Grab");
        return std::make_unique<vz3dcam::Camera>(port, parameter.c_str());
    default:
        return std::make_unique<vz3dcam::Camera>(parameter.c_str());
    }
}

} // namespace vz3dsuite
