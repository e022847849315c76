// What a camera chooser says after a discovery round that no camera answered, and what to try:
// the camera's power and cable, its subnet, a firewall, or the simulated cameras.
//
// Threads: any. The text is the caller's copy.
#pragma once

#include "platform/export.h"

#include <string>

VZ_EXPORT std::string NoCameraAnsweredText();
