// The camera viewer: the device layer wired to the viewer's GUI.
#include "VZDeviceManager/VZDeviceManager.h"
#include "VZViewerGUI/VZViewerGUI.h"

int main() {
    VZViewerGUI gui;
    VZDeviceManager manager;
    ICameraDevice* device = manager.getCameraDevice();
    device->setReceiver(gui.getEventReceiver());
    gui.startGUI(device);
    device->stopGrab();
    device->disconnect();
    device->setReceiver(nullptr);
    return 0;
}
