#pragma once
// Which implementation a configuration asks for, and its creation.
#include <memory>
#include <string>

#include "gige_driver.h"

namespace orv3d::core::driver {

inline constexpr const char* kCameraLibraryMarker = "|driver=VZ";

struct GigeDriverFactory {
    // One creation at a time in the process. "|driver=VZ" (exact, first occurrence, cut out)
    // asks for the camera library's implementation; anything else gets the vAZI one.
    static std::unique_ptr<IGigEDriver> Open(orv3d::core::FrameGrabber* owner,
                                             const std::string& configuration);
};

} // namespace orv3d::core::driver
