// One program linking the camera-access library, the 3D camera interface and the GigE camera
// library: the first and the last both export vzGetErrorString, with different signatures. Each
// library's own calls, and a caller asking for a library's version, get that library's function.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "camera/device_access.h"
#include "platform/clock.h"
#include "test_support.h"
#include "vz3dcamera/vz3dcamera.h"

// In coexistence_vzc.cpp: a call of the GigE camera library that fails for its arguments.
uint32_t FailingGigeCall();

namespace {

using VzcamErrorString = const char* (*)(int);
using VzcErrorString = uint32_t (*)(uint32_t, char*, char*);

// vzGetErrorString at `version`, and the file that defines it.
template <typename F>
F Versioned(const char* version, std::string* file) {
    void* address = dlvsym(RTLD_DEFAULT, "vzGetErrorString", version);
    Dl_info info{};
    if (address != nullptr && dladdr(address, &info) != 0 && info.dli_fname != nullptr)
        *file = info.dli_fname;
    return reinterpret_cast<F>(address);
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ThreeLibrariesInOneProgram, EachVersionOfTheErrorTextComesFromItsOwnLibrary) {
    std::string vzcam_file, vzc_file;
    const auto vzcam_text = Versioned<VzcamErrorString>("VZCAM_1", &vzcam_file);
    const auto vzc_text = Versioned<VzcErrorString>("VZC_1", &vzc_file);
    ASSERT_NE(vzcam_text, nullptr);
    ASSERT_NE(vzc_text, nullptr);
    EXPECT_TRUE(EndsWith(vzcam_file, "/libvzcam.so")) << vzcam_file;
    EXPECT_TRUE(EndsWith(vzc_file, "/libvzcCameraLib.so")) << vzc_file;

    EXPECT_STREQ(vzcam_text(-1020), "Communication timeout");

    const uint32_t code = FailingGigeCall();
    EXPECT_EQ(code, 0x803B0000u);
    char name[256] = {0};
    char text[256] = {0};
    EXPECT_EQ(vzc_text(code, name, text), 0u);
    EXPECT_STREQ(name, "FEATURE_WRONG_PARAMETERS");
    EXPECT_STREQ(text, "Wrong parameters.");
}

// The 3D camera interface words a failed camera-access call with the camera-access library's
// text, although the GigE camera library comes first in the program's list of libraries.
TEST(ThreeLibrariesInOneProgram, TheThreeDInterfaceTakesTheCameraAccessText) {
    platform::clock::VirtualClockScope clock;
    vz3dtest::SimulatedPorts();
    const int port = vz3dtest::kPlainPort;
    // Opened behind the interface's back, so that its own open fails.
    ASSERT_EQ(vzDeviceOpen(port), 0);
    vz3dcam_error e{};
    EXPECT_EQ(vz3dcam_open_port(port, &e), -1);
    EXPECT_EQ(e.failed, 1);
    EXPECT_EQ(e.vzlib_code, -1020);
    EXPECT_STREQ(e.error.message, "Failed vzDeviceOpen on port 0: Communication timeout");
    EXPECT_EQ(vzDeviceClose(port), 0);
}

} // namespace
