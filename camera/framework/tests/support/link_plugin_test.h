#pragma once
// A camera plug-in loaded over simulated lines, for the tests that drive a link or a model camera
// through the plug-in's exports: only the simulators named become ports, the clock is virtual
// (closing and rate changes wait for the camera, no test waits for real), and port 0 is closed
// after each test.
#include "camera/device_access.h"
#include "platform/clock.h"
#include "platform/dynload.h"

#include <gtest/gtest.h>

#include <cstdlib>

class LinkPluginTest : public ::testing::Test {
protected:
    // Puts the simulators `simulated` (a SERLINK_SIMULATED list) on the ports, loads `plugin`,
    // binds the exports every test uses and enumerates the ports into `ports`. Call it through
    // ASSERT_NO_FATAL_FAILURE after registering the simulators.
    void load(const char* simulated, const char* plugin, int* ports) {
        setenv("SERLINK_PORTS", "", 1);
        setenv("SERLINK_SIMULATED", simulated, 1);
        lib = platform::dynload::Library(plugin);
        ASSERT_TRUE(lib.is_loaded()) << platform::dynload::last_error();
        open = fn<decltype(&vzDeviceOpen)>("vzDeviceOpen");
        close = fn<decltype(&vzDeviceClose)>("vzDeviceClose");
        parse = fn<decltype(&vzProperty_ParseName)>("vzProperty_ParseName");
        ASSERT_EQ(fn<decltype(&vzPortInit)>("vzPortInit")(ports), 0);
    }
    void TearDown() override {
        if (close)
            close(0);
    }
    // The plug-in's export `name`; a missing one fails the test.
    template <class Fn>
    Fn fn(const char* name) {
        Fn f = lib.function<Fn>(name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    platform::clock::VirtualClockScope clock;
    platform::dynload::Library lib;
    decltype(&vzDeviceOpen) open = nullptr;
    decltype(&vzDeviceClose) close = nullptr;
    decltype(&vzProperty_ParseName) parse = nullptr;
};
