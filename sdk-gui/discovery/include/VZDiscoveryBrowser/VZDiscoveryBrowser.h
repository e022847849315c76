// The camera chooser programs use: the "System Cameras" dialog over a camera device, remembering
// the camera the user chose as its index in the device layer's discovery list.
//
// Threads: as DiscoveryCamera (showDialog on the GUI thread, showStandalone on any thread).
// Ownership: a device or library objects given to a constructor stay the caller's; copies of a
// facade share one implementation.
#pragma once
// Window parameters are window ids (Qt's WId); they only place the window.

#include "VZDeviceManager/ICameraDevice.h"
#include "VZDiscoveryBrowserWidget/IEventDiscovery.h"
#include "platform/export.h"

#include <cstdint>
#include <memory>

class VZ_EXPORT VZDiscoveryBrowser {
public:
    VZDiscoveryBrowser(ICameraDevice* device, std::uintptr_t parent, IEventDiscovery* receiver,
                       int x, int y);
    // A device of its own over the caller's library objects (or over new ones when null), so
    // that the chosen index selects the camera in `discovery`.
    explicit VZDiscoveryBrowser(VZCameraDLL::VZDiscovery* discovery = nullptr,
                                VZCameraDLL::VZCamera* camera = nullptr, std::uintptr_t parent = 0,
                                IEventDiscovery* receiver = nullptr, int x = 0, int y = 0);
    ~VZDiscoveryBrowser();
    VZDiscoveryBrowser(const VZDiscoveryBrowser&) = default;
    VZDiscoveryBrowser& operator=(const VZDiscoveryBrowser&) = default;

    void showDialog();
    void showStandalone();
    void hideDialog();
    // -1 when no camera was chosen in the last show.
    int GetSelectedCameraIndex();

    class VZDiscoveryBrowserImpl;

private:
    std::shared_ptr<VZDiscoveryBrowserImpl> impl_;
};
