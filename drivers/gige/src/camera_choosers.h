// The driver's camera choosers, for a connection without an address: the vAZI layer's device
// finder window and the discovery browser on the camera library. Both show windows only where
// they can: with a display that answers (or a Qt platform without one) and unless VZ_NO_DIALOGS is
// set; otherwise they behave as a window closed without a choice.
#pragma once

#include "VZCameraLib/VZCameraLib.h"
#include "vazi/system.h"

namespace orv3d::core::driver {

bool chooser_windows_available();

// Whether the layer's finder offers a found device: the maker's GigE Vision devices only, which
// are all the driver opens (the finder lists USB3 Vision devices too).
bool offered_by_device_finder(const PvDeviceInfo& info);

// Makes the layer's finder a window, unless a finder is installed already.
void install_device_finder();

// Shows the discovery browser stand-alone over the driver's discovery and camera; the chosen
// camera's index in `discovery`, -1 for none. Without windows `discovery` is still refreshed.
int choose_camera(VZCameraDLL::VZDiscovery& discovery, VZCameraDLL::VZCamera& camera);

} // namespace orv3d::core::driver
