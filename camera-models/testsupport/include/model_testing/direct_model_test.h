#pragma once
// A camera model's handler code linked into the test program itself, with the model's generated
// tree and binding (vz_camera_model_test in camera-models/CMakeLists.txt), on the simulated camera
// of the model: for the cases that call a handler directly, as the module's own handlers do, past
// the framework's checks of type, flags and bounds.
#include "camera/device_access.h"
#include "model_testing/transfers.h"
#include "platform/clock.h"
#include "simulators/ecam_models.h"

#include <gtest/gtest.h>

#include <string>

namespace model_testing {

class DirectModelTest : public ::testing::Test {
protected:
    void TearDown() override;
    // Registers the model's simulated camera as the only port and opens it.
    void open(const std::string& stem);

    std::vector<Transfer> traffic();
    uint32_t reg(uint16_t address, int n) { return camera->register_le(address, n); }

    platform::clock::VirtualClockScope clock{1000};
    simulators::ecam_models::ModelCamera* camera = nullptr;
};

// A handler's value record of the given type.
VZValue int_value(int32_t type, int32_t v);

} // namespace model_testing
