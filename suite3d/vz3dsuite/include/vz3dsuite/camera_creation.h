#pragma once
// The grabbing camera made from the grab settings (the first camera of a grab dialog): from
// image files, on a camera-access port behind its grabber, or over GigE.
//
// GUI thread only.
#include <cstdint>
#include <memory>

namespace vz3dcam {
class Camera;
}

namespace vz3dsuite {

class GrabDialog;

// `port` is -1 unless the camera is a port camera (set before the camera is made). A port
// camera without a chosen port is refused (std::invalid_argument) before any camera call;
// otherwise the creating call's exception is passed on.
std::unique_ptr<vz3dcam::Camera> CreateCameraFromGrabSettings(const GrabDialog& dialog,
                                                              int32_t& port);

} // namespace vz3dsuite
