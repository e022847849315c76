// Whether the chooser windows can show, the vAZI device finder installed only then, and the
// discovery browser that picks a camera or is taken as closed without a choice.
#include "camera_choosers.h"

#include "VZDiscoveryBrowser/VZDiscoveryBrowser.h"
#include "VZDiscoveryBrowserWidget/GevDeviceFinder.h"
#include "platform/gui_command_line.h"

#include <cstdlib>
#include <cstring>

namespace orv3d::core::driver {

namespace {

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

} // namespace

bool chooser_windows_available() {
    if (set("VZ_NO_DIALOGS"))
        return false;
    // Qt aborts the process where it finds no platform to draw on, or a display that does not
    // answer.
    return platform::gui_display_available(platform::GuiToolkit::qt);
}

bool offered_by_device_finder(const PvDeviceInfo& info) {
    return info.GetType() == PvDeviceTypeGEV && info.GetVendorName() == "Velzora AG";
}

void install_device_finder() {
    if (chooser_windows_available())
        InstallGevDeviceFinder();
}

int choose_camera(VZCameraDLL::VZDiscovery& discovery, VZCameraDLL::VZCamera& camera) {
    if (!chooser_windows_available()) {
        discovery.DiscoverCameras(false);
        return -1;
    }
    VZDiscoveryBrowser browser(&discovery, &camera, 0, nullptr, 0, 0);
    browser.showStandalone();
    return browser.GetSelectedCameraIndex();
}

} // namespace orv3d::core::driver
