#pragma once
// The Quorv-B3U-S8-g7 plug-in loaded on its simulated camera, for the model's tests.
#include "model_testing/model_plugin_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace quorv_testing {

using model_testing::at;
using model_testing::Bytes;
using model_testing::le;
using model_testing::writes;
using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

// The simulated camera: 640 x 512, internal clock 50 MHz, sensor clock 25 MHz (k = 2), Mono8,
// interface rate 1000, exposure 10 ms, frame-rate control off.
class QuorvTest : public model_testing::MModelPluginTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load("quorv_b3u_s8_g7"));
        ASSERT_NO_FATAL_FAILURE(open());
    }
    // The 4-byte writes since the last call (address, value), oldest first, and the log cleared.
    Writes sent() {
        Writes w = camera->writes();
        camera->clear_writes();
        camera->clear_log();
        return w;
    }
    static std::vector<uint32_t> values_at(const Writes& w, uint32_t address) {
        std::vector<uint32_t> out;
        for (const auto& [a, v] : w)
            if (a == address)
                out.push_back(v);
        return out;
    }
    // Position of the first write of `value` to `address` in `w` (w.size() when none).
    static size_t index_of(const Writes& w, uint32_t address, uint32_t value) {
        for (size_t i = 0; i < w.size(); ++i)
            if (w[i].first == address && w[i].second == value)
                return i;
        return w.size();
    }
    static float as_float(uint32_t bits) {
        float f = 0;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    static uint32_t float_bits(float f) {
        uint32_t u = 0;
        std::memcpy(&u, &f, 4);
        return u;
    }
    float cycles_ms(uint32_t cycles) { return static_cast<float>(cycles / 50e6 * 1000.0); }
    // Reopens the port after a change of the camera's own values.
    void reopen() {
        api.vzDeviceClose(0);
        ASSERT_NO_FATAL_FAILURE(open());
    }
};

} // namespace quorv_testing
