// The camera viewer: the device layer wired to the viewer's GUI.
#include "VZDeviceManager/VZDeviceManager.h"
#include "VZViewerGUI/VZViewerGUI.h"
#include "platform/gui_command_line.h"

namespace {
constexpr const char* kUsage =
    "Usage: VZViewer\n"
    "  Shows the images and features of a GigE Vision or USB3 Vision camera; with\n"
    "  VZ_GEV_SIMULATED=1 simulated cameras are offered. It takes no arguments.\n";
} // namespace

int main(int argc, char** argv) {
    platform::GuiCommandLine line;
    line.program = "VZViewer";
    line.usage = kUsage;
    // A returned code ends the program here, before any GUI or device object exists.
    if (const auto code = platform::check_gui_command_line(argc, argv, line))
        return *code;
    // Declared before the manager, so it is destroyed after it.
    VZViewerGUI gui;
    VZDeviceManager manager;
    ICameraDevice* device = manager.getCameraDevice();
    device->setReceiver(gui.getEventReceiver());
    gui.startGUI(device);
    // The receiver is detached last, so events raised while stopping and disconnecting still have
    // somewhere to go.
    device->stopGrab();
    device->disconnect();
    device->setReceiver(nullptr);
    return 0;
}
