#pragma once
// What a user can do about a grab or a port open that failed on its camera port: the sentence
// added to the error box, or "" where the error says it all.
//
// Any thread.
#include <string>

#include "vz3dsuite/port_list.h"

namespace vz3dsuite {

// The folder whose "VZ3DSuite 2.50.ini" holds grab settings for the simulated 3D camera on port
// 1 (share/vz/simulated-3d of the installation or the build), for VZ_SYSTEM_CONFIG_DIR; "" when
// the installation has none.
std::string SimulatedGrabSettingsFolder();

// The hint for `error`, the failed grab's text, on `port` whose texts are `texts`.
std::string GrabFailureHint(const std::string& error, int port, const PortTexts& texts);

// For a port whose last open met a device that another program holds (the serial-port library
// tells it; the camera plug-ins report every failed open as a time-out): "Port 0 (/dev/ttyS0):
// port in use (another program has it open). ..."; "" for any other port.
std::string PortInUseHint(int port, const PortTexts& texts);

// For a port whose last open failed for another reason (the device may not be opened by the
// user, is missing, or is no serial port): "Port 0 (/dev/ttyS0) could not be opened: Permission
// denied." and, for a device the user may not open, how to join the group dialout; "" for any
// other port.
std::string PortNotOpenedHint(int port, const PortTexts& texts);

// The in-use or could-not-be-opened sentence of `port` where one applies, else `what`, the text
// of its failed open.
std::string PortOpenFailure(const std::string& what, int port);

} // namespace vz3dsuite
