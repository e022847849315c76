#pragma once
// The dialog tests on the scripted 3D camera interface: a fresh per-user store, scripted
// prompts, and ports of the test's choosing among the simulated devices (the double gives their
// count, the camera-access library their descriptions).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/toplevel.h>

#include "camera/device_access.h"
#include "conversion_threads.h"
#include "platform/temp_dir.h"
#include "suite3d_test/scripted_prompts.h"
#include "test_devices.h"
#include "vz3dcamera_double/script.h"
#include "vz3dsuite/user_config.h"

namespace suite3d_test {

// Lets `n` frames into the double and waits until the grab loop has gone through the last of
// them. The double counts a frame when the loop's wait returns, before the loop fetches and
// publishes it; the loop's next wait is the sign that the frame went all the way through. False
// when that did not happen within 20 s.
inline bool FramesThroughTheGrabLoop(int n) {
    const int64_t target = vz3dcam_double::FramesTaken() + n;
    vz3dcam_double::AddFrames(n);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int waitsAtTarget = -1;
    while (std::chrono::steady_clock::now() < end) {
        const int waits = vz3dcam_double::Calls("vz3dcam_camera_wait");
        if (vz3dcam_double::FramesTaken() >= target) {
            if (waitsAtTarget < 0)
                waitsAtTarget = waits;
            else if (waits > waitsAtTarget)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterTestDevices();
        vz3dcam_double::Reset();
        setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
        setenv("SERLINK_PORTS", "", 1);
        UsePorts({"makerA0", "makerB0"});
        wxTheApp->SetAppName("VZ3DSuite 2.50");
        wxTheApp->SetVendorName("Velzora");
        vz3dsuite::InstallUserConfig(wxTheApp->GetAppName(), wxTheApp->GetVendorName());
    }
    void TearDown() override {
        for (wxWindow* w : wxTopLevelWindows)
            w->Destroy();
        wxTheApp->ProcessIdle();
        // The map views' conversion threads end before the next test, or the toolkit's exit.
        EXPECT_TRUE(ConversionThreadsEnded());
        vz3dcam_double::Reset();
        vz3dsuite::RemoveUserConfig(); // while its folder is there
    }
    static void UsePorts(const std::vector<std::string>& names) {
        std::string list;
        for (const auto& n : names)
            list += (list.empty() ? "" : ",") + n;
        setenv("SERLINK_SIMULATED", list.c_str(), 1);
        int count = 0;
        vzPortInit(&count);
        ASSERT_EQ(count, static_cast<int>(names.size()));
        vz3dcam_double::SetPortCount(count);
    }
    std::string IniText() const {
        std::ifstream in(home.path / "vz" / "VZ3DSuite 2.50.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The per-user store's entries of a group, as "key=value" lines.
    std::string Group(const std::string& name) const {
        const std::string ini = IniText();
        const size_t start = ini.find("[" + name + "]\n");
        if (start == std::string::npos)
            return "";
        const size_t body = ini.find('\n', start) + 1;
        const size_t end = ini.find("\n[", body);
        return ini.substr(body, end == std::string::npos ? std::string::npos : end + 1 - body);
    }

    platform::testing::TempDir home{"vz3dsuite-dialog"};
    ScriptedPrompts prompts;
};

} // namespace suite3d_test
