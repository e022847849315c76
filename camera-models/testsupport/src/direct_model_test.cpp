// The direct fixture's port: the model's simulated camera registered as the only port and
// opened, with its traffic read back as transfers.
#include "model_testing/direct_model_test.h"

#include <cstdlib>

namespace model_testing {

void DirectModelTest::open(const std::string& stem) {
    const auto* data = simulators::ecam_models::find_model(stem);
    ASSERT_NE(data, nullptr) << "no simulated camera " << stem;
    simulators::ecam_models::register_model_camera(*data, &camera);
    setenv("SERLINK_PORTS", "", 1);
    setenv("SERLINK_SIMULATED", stem.c_str(), 1);
    int count = 0;
    ASSERT_EQ(vzPortInit(&count), 0);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(vzDeviceOpen(0), 0);
    camera->clear_log();
}

void DirectModelTest::TearDown() {
    vzDeviceClose(0);
}

std::vector<Transfer> DirectModelTest::traffic() {
    auto t = transfers(camera->received());
    camera->clear_log();
    return t;
}

VZValue int_value(int32_t type, int32_t v) {
    VZValue value{};
    value.type = type;
    value.value.i = v;
    return value;
}

} // namespace model_testing
