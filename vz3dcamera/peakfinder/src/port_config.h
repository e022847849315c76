#pragma once
// Reading a peak finder's configuration from the properties of the camera on a port.
#include <cstdint>

#include "camera_access.h"
#include "vzxpeakfinder/vzxpeakfinder.h"

namespace orv3d::vzxpeakfinder {

// The integer value of a property; throws orv3d::Error -1 when the property is missing, of a
// float, string or root type, or cannot be read.
int32_t ReadIntProperty(CameraAccess& access, int port, const char* name);

// The configuration of the camera on `port`; throws orv3d::Error -1 on the first failure.
VzxPeakFinderConfig ReadConfigFromPort(CameraAccess& access, int port);

} // namespace orv3d::vzxpeakfinder
