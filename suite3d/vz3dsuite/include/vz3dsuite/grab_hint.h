#pragma once
// What a user can do about a grab that failed on its camera port: the sentence added to the
// grab's error box, or "" where the error says it all.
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

} // namespace vz3dsuite
