#include "driver_factory.h"

#include <mutex>

#include "acquire/error.h"
#include "gige_frame_grabber.h"

namespace orv3d::core::driver {

namespace {
std::mutex g_init_lock;
} // namespace

std::unique_ptr<IGigEDriver> GigeDriverFactory::Open(orv3d::core::FrameGrabber* owner,
                                                     const std::string& configuration) {
    std::lock_guard lock(g_init_lock);
    if (configuration.find(kCameraLibraryMarker) != std::string::npos)
        throw orv3d::Error(-18, "gige fgd: driver=VZ needs the VZCameraLib layer, which is not "
                                "available in this build");
    return std::make_unique<GigEFrameGrabber>(owner, configuration);
}

} // namespace orv3d::core::driver
