#pragma once
// The feature dialog's event interface and the GigE driver's receiver of it: edits made in the
// feature browser are written once more through the driver's own feature access, so that its
// name translation and follow-up writes apply. Nothing escapes from a receiver call.
#include <cstdint>
#include <string>

namespace orv3d::core::driver {

class IEventFeatureReceiver {
public:
    virtual ~IEventFeatureReceiver() = default;
    virtual void OnIntFeatureChanged(std::string name, int64_t value) = 0;
    virtual void OnEnumFeatureChanged(std::string name, std::string entry, int index) = 0;
    virtual void OnBoolFeatureChanged(std::string name, int index) = 0;
    virtual void OnStringFeatureChanged(std::string name, std::string text) = 0;
    virtual void OnAddressFeatureChanged(std::string name, std::string text) = 0;
    virtual void OnDoubleFeatureChanged(std::string name, double value) = 0;
    virtual void OnCommandFeatureExecuted(std::string name) = 0;
    virtual void OnFeatureSelected(std::string name) = 0;
    virtual void OnFeatureDialogClosed(int x, int y, int level) = 0;
    virtual void OnFeatureError(int code, std::string text) = 0;
};

class VZGigESensorToImage;

class VZFeatureBrowserReceiver final : public IEventFeatureReceiver {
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
