#pragma once
// The fixture of the Tesk-K5 family tests: a model's plug-in on its simulated camera, with the
// camera's FPGA revision, clock and a few settings chosen before the port is opened.
#include "model_testing/model_plugin_test.h"

#include <fstream>
#include <sstream>
#include <string>

namespace k5_testing {

using model_testing::Bytes;
using model_testing::le;
using model_testing::R;
using model_testing::Transfer;
using model_testing::W;
using model_testing::writes;

// The bytes of a file, empty when there is none.
inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct CameraSetup {
    int fpga_major = 2;
    int fpga_minor = 3;
    uint32_t pixel_clock = 0; // 0: the model's power-up clock
    bool interleave = false;
};

class K5Test : public model_testing::ModelPluginTest {
protected:
    void start(const std::string& model, const CameraSetup& s = CameraSetup{}) {
        ASSERT_NO_FATAL_FAILURE(load(model));
        camera->poke(0x2, {static_cast<uint8_t>(s.fpga_major), static_cast<uint8_t>(s.fpga_minor)});
        camera->poke(0xA, {static_cast<uint8_t>(s.interleave)});
        if (s.pixel_clock)
            camera->poke(0x1010, le(s.pixel_clock, 4));
        ASSERT_NO_FATAL_FAILURE(open());
    }
    // Writes a register of the camera through the plug-in (and its cache).
    void poke_register(uint16_t address, const Bytes& bytes) {
        ASSERT_EQ(api.vzWrite(0, address, bytes.data(), static_cast<int>(bytes.size())), 0);
    }
};

} // namespace k5_testing
