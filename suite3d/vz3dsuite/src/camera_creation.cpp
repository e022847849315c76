#include "vz3dsuite/camera_creation.h"

#include <stdexcept>
#include <string>

#include "vz3dcam/camera.h"
#include "vz3dsuite/grab_dialog.h"

namespace vz3dsuite {

std::unique_ptr<vz3dcam::Camera> CreateCameraFromGrabSettings(const GrabDialog& dialog,
                                                              int32_t& port) {
    port = -1;
    // The interface takes its texts in the system's 8-bit encoding.
    const std::string parameter(dialog.GetGrabberParameter(0).mb_str(wxConvLibc));
    switch (dialog.GetInputKind(0)) {
    case kInputImageFile:
        return std::make_unique<vz3dcam::Camera>(dialog.GetFrameWidth(0), dialog.GetFrameHeight(0),
                                                 parameter.c_str(), dialog.GetCameraType());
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
