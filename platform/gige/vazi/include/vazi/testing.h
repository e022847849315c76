// Test support of the vAZI layer.
#pragma once

#include "platform/export.h"

class PvDevice;

namespace vazi::testing {
// Reports a loss of the device's link as the core would when control of the device is lost
// (without waiting for heartbeats to fail).
VZ_EXPORT void simulate_link_loss(PvDevice* device);
} // namespace vazi::testing
