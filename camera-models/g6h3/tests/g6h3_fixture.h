#pragma once
// The Tesk-G6-H3 plug-in loaded on its simulated camera, for the model's tests.
#include "model_testing/model_plugin_test.h"

#include <gtest/gtest.h>

namespace g6h3_testing {

using model_testing::at;
using model_testing::le;
using model_testing::writes;

// The simulated camera: 1280 x 1024, 16 outputs, multislope off, the DAC ready, no interface rate.
class G6H3Test : public model_testing::ModelPluginTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load("tesk_g6_h3_g11"));
        ASSERT_NO_FATAL_FAILURE(open());
    }
    // A register the camera holds before the plug-in opens it again (it caches what it read).
    void poke(uint16_t address, uint32_t value, size_t n) {
        camera->set_register_le(address, value, n);
    }
    void reopen() {
        api.vzDeviceClose(0);
        ASSERT_NO_FATAL_FAILURE(open());
    }
    // A window of `w` columns and `h` rows straight in the camera's registers.
    void small_window(int32_t w, int32_t h) {
        poke(0x10A, 32, 2);
        poke(0x10C, 32 + w - 1, 2);
        poke(0x846, h, 2);
    }
    void user_defined() { ASSERT_EQ(set_mode("Multislope.Mode", 4), 6); }
};

// The writes to one register, oldest first, as values.
inline std::vector<uint32_t> values_written(const std::vector<model_testing::Transfer>& sent,
                                            uint16_t address) {
    std::vector<uint32_t> out;
    for (const auto& t : writes(at(sent, address))) {
        uint32_t v = 0;
        for (size_t i = t.data.size(); i-- > 0;)
            v = v << 8 | t.data[i];
        out.push_back(v);
    }
    return out;
}

} // namespace g6h3_testing
