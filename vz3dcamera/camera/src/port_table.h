#pragma once
// The process-wide table of camera-access ports: their number and one open count per port, so
// that a port's device is opened by its first user and closed by its last.
#include <cstdint>

namespace vz3dcam::impl {

int32_t PortCount();
void OpenPort(int32_t port);
void ClosePort(int32_t port);

} // namespace vz3dcam::impl
