// sdkgui_host features | gige-window 0|1 (and the viewer-stack modes of viewer_modes.h): a host
// that makes no QApplication of its own and
// shows the feature dialogs through their stand-alone calls, in a private network namespace with
// a simulated camera; a script (guiscript) plays the user's part on each dialog.
//
// features:      the feature browser on the fake GigE camera, shown twice in one process; the
//                script edits "Width", presses "AcquisitionStart", picks Guru and closes. Every
//                receiver call is printed as its operation and arguments.
// gige-window N: gige.fgd's device window of driver kind N on the simulated 3D camera; the script
//                edits "Width", which is read back through get_genicam_i.
// Exit 0 with a last line "sdkgui_host <mode>: ok"; 77 without a private network namespace.
#include "VZFeatureBrowser/VZFeatureBrowser.h"
#include "acquire/frame_grabber.h"
#include "gige3d/camera3d.h"
#include "guiscript/guiscript.h"
#include "host_command_line.h"
#include "platform/gige/testing.h"
#include "viewer_modes.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sim = platform::gige::testing;

// Prints every call as one line and keeps the lines.
struct PrintingReceiver : IEventFeatureReceiver {
    std::vector<std::string> lines;
    template <class... Args>
    void add(const char* op, const Args&... args) {
        std::ostringstream line;
        line << op;
        ((line << ' ' << args), ...);
        lines.push_back(line.str());
        std::printf("%s\n", lines.back().c_str());
        std::fflush(stdout);
    }
    void OnIntFeatureChanged(std::string n, std::int64_t v) override {
        add("OnIntFeatureChanged", n, v);
    }
    void OnEnumFeatureChanged(std::string n, std::string e, int i) override {
        add("OnEnumFeatureChanged", n, e, i);
    }
    void OnBoolFeatureChanged(std::string n, int i) override { add("OnBoolFeatureChanged", n, i); }
    void OnStringFeatureChanged(std::string n, std::string t) override {
        add("OnStringFeatureChanged", n, t);
    }
    void OnAddressFeatureChanged(std::string n, std::string t) override {
        add("OnAddressFeatureChanged", n, t);
    }
    void OnDoubleFeatureChanged(std::string n, double v) override {
        add("OnDoubleFeatureChanged", n, v);
    }
    void OnCommandFeatureExecuted(std::string n) override { add("OnCommandFeatureExecuted", n); }
    void OnFeatureSelected(std::string n) override { add("OnFeatureSelected", n); }
    void OnFeatureDialogClosed(int x, int y, int level) override {
        add("OnFeatureDialogClosed", x, y, level);
    }
    void OnFeatureError(int code, std::string t) override { add("OnFeatureError", code, t); }
    bool has(const std::string& line) const {
        for (const std::string& l : lines)
            if (l == line)
                return true;
        return false;
    }
};

int fail(const char* mode, const std::string& why) {
    std::fprintf(stderr, "sdkgui_host %s: %s\n", mode, why.c_str());
    return 1;
}

int features() {
    sim::FakeGigeCamera fake;
    if (!fake.running())
        return fail("features", "the fake camera did not start");
    fake.set_frame_size(640, 480);
    VZCameraDLL::VZCamera camera;
    if (camera.Connect(2, "ip", "127.0.0.1") != 0)
        return fail("features", "the camera did not connect");
    guiscript::install("set:Width=320;press:AcquisitionStart;level:3;close");
    for (int round = 1; round <= 2; ++round) {
        PrintingReceiver receiver;
        VZFeatureBrowser browser(&camera, 0, &receiver);
        if (const int r = browser.LoadFeatureBrowser(); r != 0)
            return fail("features", "loading failed: " + std::to_string(r));
        browser.ShowStandalone(0, 0, LEVEL_BEGINNER);
        std::int64_t width = 0;
        camera.GetFeatureInt("Width", width);
        if (!receiver.has("OnIntFeatureChanged Width 320") || width != 320 ||
            !receiver.has("OnCommandFeatureExecuted AcquisitionStart") ||
            !receiver.has("OnFeatureDialogClosed 0 0 3"))
            return fail("features", "round " + std::to_string(round) + " missed a call");
        camera.SetFeatureInt("Width", 640);
    }
    camera.Disconnect();
    std::printf("sdkgui_host features: ok\n");
    return 0;
}

int gigeWindow(int kind) {
    simulators::gige3d::Camera3D camera;
    if (!camera.running())
        return fail("gige-window", "the simulated camera did not start");
    const std::string config = kind == 1 ? "ip=127.0.0.1|driver=VZ" : "ip=127.0.0.1";
    orv3d::core::FrameGrabber* grabber = nullptr;
    orv3d_error e{};
    if (orv3d_frame_grabber_new_from_file("gige.fgd", config.c_str(), &grabber, &e) != 0)
        return fail("gige-window", std::string("the driver did not open: ") + e.message);
    void* data = orv3d_frame_grabber_get_driver_data(grabber, &e);
    auto show = reinterpret_cast<int (*)(void*, orv3d_error*)>(
        orv3d_frame_grabber_get_function_pointer(grabber, "showDeviceWindow", &e));
    auto getI = reinterpret_cast<int (*)(void*, const char*, int*, orv3d_error*)>(
        orv3d_frame_grabber_get_function_pointer(grabber, "get_genicam_i", &e));
    guiscript::install("set:Width=512;close");
    const int before = guiscript::completed();
    int result = show != nullptr ? show(data, &e) : -1;
    // The stand-alone dialog (kind 1) has closed by now; the modeless window (kind 0) closes
    // once the script is through.
    for (int i = 0; result == 0 && guiscript::completed() == before && i < 2000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int width = 0;
    if (result == 0)
        result = getI(data, "Window.W", &width, &e);
    orv3d_frame_grabber_release(grabber);
    if (result != 0)
        return fail("gige-window", std::string("the window failed: ") + e.message);
    std::printf("Window.W %d\n", width);
    if (width != 512 || guiscript::completed() == before)
        return fail("gige-window", "the edit was not read back");
    std::printf("sdkgui_host gige-window: ok\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string usage =
        std::string("Usage: sdkgui_host MODE [0|1] [--screenshot FILE]\n"
                    "  features                     the feature browser on the fake GigE camera\n"
                    "  gige-window 0|1              gige.fgd's device window of driver kind 0 or "
                    "1\n") +
        kViewerModesUsage;
    HostCommand command;
    if (const auto code = readHostCommand(argc, argv, usage, command))
        return *code;
    if (const int r = runViewerMode(command.mode.c_str(), command.kind, command.screenshot); r >= 0)
        return r;
    if (command.mode != "features" && command.mode != "gige-window")
        return unknownMode(command, usage);
    if (!sim::enter_private_network()) {
        std::fprintf(stderr, "sdkgui_host: %s\n", sim::private_network_problem().c_str());
        return 77;
    }
    if (command.mode == "features")
        return features();
    return gigeWindow(command.kind);
}
