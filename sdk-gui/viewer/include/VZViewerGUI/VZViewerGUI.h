// The viewer's GUI: the camera viewer's window, workers and dialogs behind one class.
//
// Threads: startGUI runs the Qt application on the calling thread and returns when its event
// loop ends. The receiver is called on the device's threads. Only one VZViewerGUI runs its GUI
// per process. Ownership: the device stays the caller's and must outlive startGUI.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"
#include "platform/export.h"

class VZ_EXPORT VZViewerGUI {
public:
    VZViewerGUI();
    ~VZViewerGUI();
    VZViewerGUI(const VZViewerGUI&) = delete;
    VZViewerGUI& operator=(const VZViewerGUI&) = delete;

    // The same receiver on every call; register it with the device before startGUI.
    ICameraEventReceiver* getEventReceiver();
    // Runs the whole GUI; the event loop's exit code.
    int startGUI(ICameraDevice* device);

private:
    ICameraDevice* device_ = nullptr;
    ICameraEventReceiver* receiver_;
};
