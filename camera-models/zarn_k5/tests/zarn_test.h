#pragma once
// The fixture of the Zarn-K5 plug-in tests: zarn_k5_g8.so on its simulated camera, with the
// camera's FPGA revision chosen before the port is opened.
#include "model_testing/model_plugin_test.h"

#include <string>

namespace zarn_testing {

class ZarnTest : public model_testing::ModelPluginTest {
protected:
    void start(int fpga_major = 1, int fpga_minor = 20) {
        ASSERT_NO_FATAL_FAILURE(load("zarn_k5_g8"));
        camera->poke(0x2, {static_cast<uint8_t>(fpga_major), static_cast<uint8_t>(fpga_minor)});
        ASSERT_NO_FATAL_FAILURE(open());
    }
};

} // namespace zarn_testing
