#pragma once
// The grabbing camera made from the grab settings (the first camera of a grab dialog): from
// image files, on a camera-access port behind its grabber, or over GigE.
//
// GUI thread only.
#include <cstdint>
#include <memory>
#include <string>

class wxWindow;

namespace vz3dcam {
class Camera;
}

namespace vz3dsuite {

class GrabDialog;

// Whether the grabber parameter names image files for the file driver itself: an "image=" or
// "listfile=" item among its '|'-separated items.
bool NamesImageFiles(const std::string& parameter);
// The file driver's configuration for an image-file camera: the parameter as it stands when it
// names image files; otherwise the parameter with one "image=" item for each file the user
// chooses in the file driver's image chooser (the parameter alone when cancelled, which the
// driver refuses with "No files specified"). A chosen path with a '|' is refused
// (std::invalid_argument): the configuration text cannot carry it.
std::string WithChosenImageFiles(const std::string& parameter, wxWindow* parent);

// `port` is -1 unless the camera is a port camera (set before the camera is made). A port
// camera without a chosen port is refused (std::invalid_argument) before any camera call;
// otherwise the creating call's exception is passed on.
std::unique_ptr<vz3dcam::Camera> CreateCameraFromGrabSettings(const GrabDialog& dialog,
                                                              int32_t& port);

} // namespace vz3dsuite
