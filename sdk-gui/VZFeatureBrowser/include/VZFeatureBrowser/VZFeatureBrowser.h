// The feature browser: a camera's GenICam features from the device layer's repository as rows of
// the feature dialog, at the Beginner, Expert and Guru levels. An edit in the dialog is written to
// the camera, the rows it affects are read back, and only then is the owner's receiver told; a
// failed write reaches the owner as OnFeatureError and its row shows the camera's value again.
//
// Threads: every call on the thread of the Qt event loop (ShowStandalone makes or finds one and
// returns when the dialog closes). Copies share one implementation. Ownership: the device, camera
// and receiver given to a constructor stay the caller's.
#pragma once

#include "VZCameraLib/VZCameraLib.h"
#include "VZDeviceManager/ICameraDevice.h"
#include "VZFeatureBrowserWidget/IEventFeatureReceiver.h"
#include "platform/export.h"

#include <cstdint>
#include <memory>
#include <string>

class CameraFeatureBrowser;

class VZ_EXPORT VZFeatureBrowser {
public:
    class VZFeatureBrowserImpl;

    // `parent` is a Qt widget's native handle (its WId), or 0 for none.
    // On the caller's device, which must be a VZCameraDevice for the repository to read it.
    VZFeatureBrowser(ICameraDevice* device, std::uintptr_t parent, IEventFeatureReceiver* receiver);
    // On a bare camera: the browser makes a device of its own over it.
    VZFeatureBrowser(VZCameraDLL::VZCamera* camera, std::uintptr_t parent,
                     IEventFeatureReceiver* receiver);
    ~VZFeatureBrowser();
    VZFeatureBrowser(const VZFeatureBrowser&) = default;
    VZFeatureBrowser& operator=(const VZFeatureBrowser&) = default;

    // Loads the features and rebuilds the rows; the repository's result (0 on success; the rows
    // stay as they were on failure).
    int LoadFeatureBrowser();
    void RefreshFeature(std::string name);
    void RefreshStates();
    void ShowDialog(int x, int y, TYPE_LEVEL level);
    void ShowStandalone(int x, int y, TYPE_LEVEL level);
    void Show();
    void Hide();
    void CloseDialog();

    // The dialog's facade, for hosts that drive or inspect the rows.
    CameraFeatureBrowser& featureTree();

private:
    std::shared_ptr<VZFeatureBrowserImpl> impl_;
};
