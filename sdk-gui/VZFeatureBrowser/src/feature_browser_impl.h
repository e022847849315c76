#pragma once
// The feature browser's working object: the device, its repository, the dialog's facade and the
// owner's receiver. As the dialog's receiver it writes edits through the device, reads back what
// they affect and tells the owner.
#include "VZDeviceManager/VZCameraDevice.h"
#include "VZDeviceManager/VZCameraRepository.h"
#include "VZFeatureBrowser/VZFeatureBrowser.h"
#include "VZFeatureBrowserWidget/CameraFeatureBrowser.h"

#include <functional>
#include <memory>

class VZFeatureBrowser::VZFeatureBrowserImpl : public IEventFeatureReceiver {
public:
    VZFeatureBrowserImpl(ICameraDevice* device, std::unique_ptr<VZCameraDevice> ownDevice,
                         VZCameraDLL::VZCamera* camera, std::uintptr_t parent,
                         IEventFeatureReceiver* owner);
    ~VZFeatureBrowserImpl() override;

    int load();
    void refreshRow(FeatureItem* item);
    void refreshInvalidated(const std::string& name);
    void refreshSelected(const std::string& name);
    void refreshFeature(const std::string& name);
    void refreshStates();
    void show(int x, int y, TYPE_LEVEL level, bool standalone);

    void OnIntFeatureChanged(std::string name, std::int64_t value) override;
    void OnEnumFeatureChanged(std::string name, std::string entry, int index) override;
    void OnBoolFeatureChanged(std::string name, int index) override;
    void OnStringFeatureChanged(std::string name, std::string text) override;
    void OnAddressFeatureChanged(std::string name, std::string text) override;
    void OnDoubleFeatureChanged(std::string name, double value) override;
    void OnCommandFeatureExecuted(std::string name) override;
    void OnFeatureSelected(std::string name) override;
    void OnFeatureDialogClosed(int x, int y, int level) override;
    void OnFeatureError(int code, std::string text) override;

    CameraFeatureBrowser tree;
    // The pause after a binning write, in milliseconds.
    static constexpr int kBinningPauseMs = 300;

private:
    // False after reporting a failed write `result` to the owner.
    // Whether the write of `name` succeeded; a refused one is reported and its row read back.
    bool written(int result, const std::string& name);
    void reportError(int result);
    void command(const std::string& name);

    ICameraDevice* device_;
    std::unique_ptr<VZCameraDevice> ownDevice_;
    VZCameraRepository repository_;
    IEventFeatureReceiver* owner_;
};
