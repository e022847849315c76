#pragma once
// The simulated devices of the window tests (registered by RegisterTestDevices): "trundle"
// and the conveyer cases below, "geometry_f2" to "geometry_f7" (3D cameras of types 0 to 5
// behind a EURESYS board), and "makerA0", "makerA1", "makerB0", "makerB1" (3D cameras whose
// ports report the manufacturer texts "A" and "B").
#include <cstdint>
#include <string>
#include <vector>

#include "simulators/cam3d.h"
#include "simulators/conveyer.h"

namespace suite3d_test {

struct ConveyerCase {
    const char* name;
    simulators::conveyer::Identity identity;
};
const std::vector<ConveyerCase>& ConveyerCases();

// Registers the catalogue and the devices above, once per program.
void RegisterTestDevices();

std::string CameraName(int32_t model);
// "geometry_f2,...,geometry_f7".
std::string CameraPorts();

// The devices the last port enumeration made.
simulators::conveyer::Conveyer* LastConveyer(); // of the conveyer cases
simulators::cam3d::Camera3D* CameraOfType(int32_t model);

} // namespace suite3d_test
