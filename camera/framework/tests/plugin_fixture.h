/*
 * Gives tests a plug-in loaded as a real library and talking to simulated cameras instead of
 * serial ports. PluginTest registers the two cameras, names them in the environment, loads the
 * library and lets PluginApi look up the exports; tests then call through api and inspect the
 * camera objects. The simulators must be registered and the environment set before vzPortInit
 * counts the ports. Both ports start closed, and TearDown closes them again.
 */
#pragma once
// Loads the fixture plug-in through the platform's loader and binds its exports, and offers a
// simulated E camera on port 0.
#include "camera/device_access.h"
#include "platform/dynload.h"
#include "simulators/ecam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

struct PluginApi {
// The leading :: is needed because the member has the same name as the function: the type has to
// come from the global declaration.
#define VZ_BIND(name) decltype(&::name) name = nullptr;
    // This list and the one in bind() must name the same functions. A name left out of bind()
    // stays null without being counted as missing.
    VZ_BIND(vzPortInit)
    VZ_BIND(vzPortInfo)
    VZ_BIND(vzGetBaudRate)
    VZ_BIND(vzIsBaudRateSupported)
    VZ_BIND(vzSetBaudRate)
    VZ_BIND(vzFlushPort)
    VZ_BIND(vzDeviceOpen)
    VZ_BIND(vzDeviceClose)
    VZ_BIND(vzDeviceGetDllVersion)
    VZ_BIND(vzDevice_GetRoot)
    VZ_BIND(vzSetFeedback)
    VZ_BIND(vzProperty_Select)
    VZ_BIND(vzProperty_ParseName)
    VZ_BIND(vzProperty_GetName)
    VZ_BIND(vzProperty_GetType)
    VZ_BIND(vzProperty_GetFlags)
    VZ_BIND(vzDevice_GetProperty)
    VZ_BIND(vzDevice_SetProperty)
    VZ_BIND(vzDevice_GetProperty_String)
    VZ_BIND(vzDevice_SetProperty_String)
    VZ_BIND(vzValue_ToString)
    VZ_BIND(vzGetErrorString)
    VZ_BIND(vzRead)
    VZ_BIND(vzWrite)
#undef VZ_BIND

    // Binds all 24 exports; false when one is missing.
    bool bind(const platform::dynload::Library& lib) {
        int missing = 0;
        // Takes the function type from the member being filled, so the two cannot disagree. It
        // counts failures instead of stopping, so the remaining members are still bound.
        auto get = [&](auto& fn, const char* name) {
            fn = lib.function<std::remove_reference_t<decltype(fn)>>(name);
            missing += fn == nullptr;
        };
#define VZ_GET(name) get(name, #name);
        VZ_GET(vzPortInit)
        VZ_GET(vzPortInfo)
        VZ_GET(vzGetBaudRate)
        VZ_GET(vzIsBaudRateSupported)
        VZ_GET(vzSetBaudRate)
        VZ_GET(vzFlushPort)
        VZ_GET(vzDeviceOpen)
        VZ_GET(vzDeviceClose)
        VZ_GET(vzDeviceGetDllVersion)
        VZ_GET(vzDevice_GetRoot)
        VZ_GET(vzSetFeedback)
        VZ_GET(vzProperty_Select)
        VZ_GET(vzProperty_ParseName)
        VZ_GET(vzProperty_GetName)
        VZ_GET(vzProperty_GetType)
        VZ_GET(vzProperty_GetFlags)
        VZ_GET(vzDevice_GetProperty)
        VZ_GET(vzDevice_SetProperty)
        VZ_GET(vzDevice_GetProperty_String)
        VZ_GET(vzDevice_SetProperty_String)
        VZ_GET(vzValue_ToString)
        VZ_GET(vzGetErrorString)
        VZ_GET(vzRead)
        VZ_GET(vzWrite)
#undef VZ_GET
        return missing == 0;
    }
};

using Bytes = std::vector<uint8_t>;

// The fixture plug-in with simulated E cameras named "ecam" (port 0) and "ecam2" (port 1).
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulators::ecam::register_ecam("ecam", header, &camera);
        simulators::ecam::register_ecam("ecam2", header, &camera2);
        // The final 1 overwrites values from the caller's environment, so the test sees just the
        // two simulated ports.
        setenv("SERLINK_PORTS", "", 1); // no real ports
        setenv("SERLINK_SIMULATED", "ecam,ecam2", 1);
        lib = platform::dynload::Library("vzfixture.dll");
        ASSERT_TRUE(lib.is_loaded()) << platform::dynload::last_error();
        ASSERT_TRUE(api.bind(lib));
        int count = 0;
        ASSERT_EQ(api.vzPortInit(&count), 0);
        ASSERT_EQ(count, 2);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when the pointer may still
        // be null because the library did not load.
        if (api.vzDeviceClose) {
            api.vzDeviceClose(0);
            api.vzDeviceClose(1);
        }
    }
    // A failed assertion here leaves only this helper; the calling test continues unless it checks
    // for fatal failures itself.
    void open() {
        ASSERT_EQ(api.vzDeviceOpen(0), 0);
        camera->clear_log();
    }
    // Token 0 means the path was not found. The failure is recorded with the path, and the test
    // goes on with 0.
    PropertyToken token(const char* path) {
        const PropertyToken t = api.vzProperty_ParseName(0, path);
        EXPECT_NE(t, 0u) << path;
        return t;
    }
    // Bytes the PC sent since the last call.
    Bytes wire() {
        Bytes b = camera->received();
        camera->clear_log();
        return b;
    }

    simulators::ecam::Header header;
    simulators::ecam::ECamera* camera = nullptr;
    simulators::ecam::ECamera* camera2 = nullptr;
    // api holds pointers into this library, so they are valid only while it stays loaded. Members
    // are destroyed after TearDown, which can therefore still close the ports.
    platform::dynload::Library lib;
    PluginApi api;
};

// Stores v in the integer member whatever type says, so it suits integer types only; a Float needs
// value.f.
inline VZValue int_value(int32_t type, int32_t v) {
    VZValue value{};
    value.type = type;
    value.value.i = v;
    return value;
}
