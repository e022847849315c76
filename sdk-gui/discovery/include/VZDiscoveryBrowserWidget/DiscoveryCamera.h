// The "System Cameras" dialog library's entry point: shows the camera list of a camera device in
// a running Qt application, or stand-alone with an event loop of its own.
//
// Threads: showDialog and HideDialog run on the application's GUI thread; showStandalone on any
// thread (see qtcall/qtcall.h) and returns when the dialog has closed. The receiver's events
// come on the dialog's thread. Ownership: receiver and device stay the caller's and must outlive
// the dialog.
#pragma once
// Window parameters are window ids (Qt's WId); they only place the window.

#include "VZDeviceManager/ICameraDevice.h"
#include "VZDiscoveryBrowserWidget/IEventDiscovery.h"
#include "platform/export.h"

#include <cstdint>
#include <memory>

class VZ_EXPORT DiscoveryCamera {
public:
    DiscoveryCamera(std::uintptr_t parent = 0, bool usb = false, int x = 0, int y = 0);
    ~DiscoveryCamera();
    DiscoveryCamera(const DiscoveryCamera&) = delete;
    DiscoveryCamera& operator=(const DiscoveryCamera&) = delete;

    // The first call fixes receiver and device; later calls show the same dialog again.
    void showDialog(IEventDiscovery* receiver, ICameraDevice* device);
    void showStandalone(IEventDiscovery* receiver, ICameraDevice* device);
    void HideDialog();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
