#pragma once
// What the 3D suite's window tests on the real camera interface share: a fresh per-user store,
// virtual time, scripted prompts, a port list of the test's choosing among the simulated
// devices, and every window gone at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/toplevel.h>

#include "platform/clock.h"
#include "platform/temp_dir.h"
#include "suite3d_test/scripted_prompts.h"
#include "test_devices.h"
#include "vz3dcam/camera.h"
#include "vz3dsuite/user_config.h"

namespace suite3d_test {

class SuiteTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterTestDevices();
        setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
        setenv("SERLINK_PORTS", "", 1);
        UsePorts("trundle");
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxInitAllImageHandlers();
        wxTheApp->SetAppName("VZ3DSuite 2.50");
        wxTheApp->SetVendorName("Velzora");
        vz3dsuite::InstallUserConfig(wxTheApp->GetAppName(), wxTheApp->GetVendorName());
    }
    void TearDown() override {
        for (wxWindow* w : wxTopLevelWindows)
            w->Destroy();
        wxTheApp->ProcessIdle();
        vz3dsuite::RemoveUserConfig(); // while its folder is there
    }
    // The ports: `first` (a conveyer control, or another device in its place), then the 3D
    // cameras of types 0 to 5 on ports 1 to 6. The 3D camera interface keeps the count it saw
    // first, so every list has the same length.
    static void UsePorts(const std::string& first) {
        setenv("SERLINK_SIMULATED", (first + "," + CameraPorts()).c_str(), 1);
        int count = 0;
        vzPortInit(&count);
        ASSERT_EQ(count, 7);
        ASSERT_EQ(vz3dcam::get_num_ports(), 7);
    }
    // Lets the toolkit delete the windows that were closed (it does so when idle).
    static void LetClosedWindowsGo() {
        for (int i = 0; i < 100 && !wxTopLevelWindows.empty(); ++i)
            wxTheApp->ProcessIdle();
    }
    std::string IniText() const {
        std::ifstream in(home.path / "vz" / "VZ3DSuite 2.50.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    platform::testing::TempDir home{"vz3dsuite-test"};
    platform::clock::VirtualClockScope clock;
    ScriptedPrompts prompts;
};

} // namespace suite3d_test
