// The vAZI layer's test hooks, for test targets only: they reach inside the layer, so that a test
// meets at once what the layer otherwise meets only after real time on a real network.
#pragma once

class PvDevice;

namespace vazi::testing {

// Reports a loss of the device's link as the core does when control of the device is lost,
// without waiting for its heartbeats to fail: the device's sinks hear of it, and link recovery
// starts where it is on. Any thread; a null device is left alone.
void simulate_link_loss(PvDevice* device);

} // namespace vazi::testing
