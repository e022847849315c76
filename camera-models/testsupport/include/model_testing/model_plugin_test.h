#pragma once
// A camera-model plug-in loaded as programs load it (by its file name, from the plug-in folder),
// with the simulated camera of its model as the only port, on the virtual clock: the fixture of
// every camera-model test. load() and open() are called through ASSERT_NO_FATAL_FAILURE; port 0
// is closed and the plug-in unloaded after each test, so the next load starts with fresh module
// state and inactive flags.
#include "camera/device_access.h"
#include "camera/mlink.h"
#include "model_testing/transfers.h"
#include "platform/clock.h"
#include "platform/dynload.h"
#include "simulators/ecam_models.h"
#include "simulators/mcam.h"

#include <gtest/gtest.h>

#include <string>

namespace model_testing {

// The plug-in's exports that tests call.
struct PluginApi {
#define VZ_MODEL_TEST_FN(name) decltype(&::name) name = nullptr;
    VZ_MODEL_TEST_FN(vzPortInit)
    VZ_MODEL_TEST_FN(vzDeviceOpen)
    VZ_MODEL_TEST_FN(vzDeviceClose)
    VZ_MODEL_TEST_FN(vzDevice_GetRoot)
    VZ_MODEL_TEST_FN(vzProperty_ParseName)
    VZ_MODEL_TEST_FN(vzProperty_GetFlags)
    VZ_MODEL_TEST_FN(vzProperty_Select)
    VZ_MODEL_TEST_FN(vzProperty_GetName)
    VZ_MODEL_TEST_FN(vzProperty_GetType)
    VZ_MODEL_TEST_FN(vzDevice_GetProperty)
    VZ_MODEL_TEST_FN(vzDevice_SetProperty)
    VZ_MODEL_TEST_FN(vzDevice_GetProperty_String)
    VZ_MODEL_TEST_FN(vzDevice_SetProperty_String)
    VZ_MODEL_TEST_FN(vzGetBaudRate)
    VZ_MODEL_TEST_FN(vzIsBaudRateSupported)
    VZ_MODEL_TEST_FN(vzSetBaudRate)
    VZ_MODEL_TEST_FN(vzRead)   // the links of 16-bit addresses
    VZ_MODEL_TEST_FN(vzWrite)  // the links of 16-bit addresses
    VZ_MODEL_TEST_FN(vzRead2)  // the 32-bit register link
    VZ_MODEL_TEST_FN(vzWrite2) // the 32-bit register link
#undef VZ_MODEL_TEST_FN
};

class ModelPluginTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Registers the model's simulated camera and loads <stem>.so.
    void load(const std::string& stem);
    // Loads <stem>.so with the simulated camera of that name registered by the caller (a camera
    // of another link than the E link) as the only port; `m_link`: it exports the 32-bit register
    // calls instead of the 16-bit ones.
    void load_plugin(const std::string& stem, bool m_link = false);
    // Opens port 0 and clears the camera's log.
    void open();
    void close();

    PropertyToken token(const char* path);
    StatusCode set(const char* path, int32_t type, int32_t value, int32_t* applied = nullptr);
    StatusCode set_int(const char* path, int32_t v, int32_t* applied = nullptr) {
        return set(path, VZ_INT, v, applied);
    }
    StatusCode set_bool(const char* path, int32_t v) { return set(path, VZ_BOOL, v); }
    StatusCode set_mode(const char* path, int32_t v, int32_t* applied = nullptr) {
        return set(path, VZ_MODE, v, applied);
    }
    StatusCode set_float(const char* path, float f, float* applied = nullptr);
    StatusCode set_text(const char* path, const char* text);
    StatusCode command(const char* path);
    int32_t get_int(const char* path, StatusCode* status = nullptr);
    float get_float(const char* path, StatusCode* status = nullptr);
    std::string get_text(const char* path, StatusCode* status = nullptr);
    bool inactive(const char* path);

    // The camera's register value, least significant byte first.
    uint32_t reg(uint16_t address, int n) { return camera->register_le(address, n); }
    // The transfers since the last call (or since open()), and the log cleared.
    std::vector<Transfer> traffic();

    platform::clock::VirtualClockScope clock{1000};
    simulators::ecam_models::ModelCamera* camera = nullptr;
    platform::dynload::Library lib;
    PluginApi api;
    std::string stem;
};

// A model of the 32-bit register link with its simulated camera (simulators/mcam): `camera` is
// that camera here.
class MModelPluginTest : public ModelPluginTest {
protected:
    void TearDown() override;

    void load(const std::string& stem);
    void open();
    void close() {
        ModelPluginTest::close();
        camera = nullptr;
    }

    uint32_t reg(uint32_t address) { return camera->peek32(address); }
    std::vector<Transfer> traffic();

    simulators::mcam::QuorvCamera* camera = nullptr;
};

} // namespace model_testing
