#pragma once
// The GigE driver's receiver of the feature dialog's events: edits made in the feature browser
// are written once more through the driver's own feature access, so that its name translation
// and follow-up writes apply. Nothing escapes from a receiver call.
#include "VZFeatureBrowserWidget/IEventFeatureReceiver.h"

#include <cstdint>
#include <string>

namespace orv3d::core::driver {

class VZGigESensorToImage;

class VZFeatureBrowserReceiver final : public ::IEventFeatureReceiver {
public:
    explicit VZFeatureBrowserReceiver(VZGigESensorToImage& driver) : driver_(driver) {}
    void OnIntFeatureChanged(std::string name, int64_t value) override;
    void OnEnumFeatureChanged(std::string name, std::string entry, int index) override;
    void OnBoolFeatureChanged(std::string name, int index) override;
    void OnStringFeatureChanged(std::string name, std::string text) override;
    void OnAddressFeatureChanged(std::string, std::string) override {}
    void OnDoubleFeatureChanged(std::string name, double value) override;
    void OnCommandFeatureExecuted(std::string) override {}
    void OnFeatureSelected(std::string) override {}
    void OnFeatureDialogClosed(int, int, int) override {}
    void OnFeatureError(int code, std::string text) override;

private:
    VZGigESensorToImage& driver_;
};

} // namespace orv3d::core::driver
