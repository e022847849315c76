// The implementation a configuration asks for (the camera-library marker or the plain grabber),
// created under one lock.
#include "driver_factory.h"

#include <mutex>

#include "acquire/error.h"
#include "gige_frame_grabber.h"
#include "vz_sensor_to_image.h"

namespace orv3d::core::driver {

namespace {
std::mutex g_init_lock;
} // namespace

std::unique_ptr<IGigEDriver> GigeDriverFactory::Open(orv3d::core::FrameGrabber* owner,
                                                     const std::string& configuration) {
    std::lock_guard lock(g_init_lock);
    if (const size_t at = configuration.find(kCameraLibraryMarker); at != std::string::npos) {
        std::string rest = configuration;
        rest.erase(at, std::char_traits<char>::length(kCameraLibraryMarker));
        return std::make_unique<VZGigESensorToImage>(owner, rest);
    }
    return std::make_unique<GigEFrameGrabber>(owner, configuration);
}

} // namespace orv3d::core::driver
