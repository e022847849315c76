// The feature repository: every GenICam feature of the connected camera as a FeatureItem.
// Threads: one caller at a time; load and refresh run on a thread of their own while the
// caller waits. The camera stays the caller's.
#pragma once

#include "VZCameraLib/VZCameraLib.h"
#include "VZDeviceManager/ICameraRepository.h"
#include "platform/export.h"

struct VZCameraRepositoryPrivate;

// The public load and refresh calls wait for their private Thread twins, so the rule of one caller
// at a time covers that thread as well. The other private methods take a feature by name, most
// with its parameters, and serve the items, invalidators and selectors.
class VZ_EXPORT VZCameraRepository : public ICameraRepository {
public:
    explicit VZCameraRepository(VZCameraDLL::VZCamera* camera = nullptr);
    virtual ~VZCameraRepository();
    // Copying is ruled out because the repository hands out pointers to its own items and lists
    // and holds its state through raw pointers.
    VZCameraRepository(const VZCameraRepository&) = delete;
    VZCameraRepository& operator=(const VZCameraRepository&) = delete;

    void setCamera(VZCameraDLL::VZCamera* camera);

    std::int32_t loadRepository() override;
    void clearRepository() override;
    std::int32_t refreshRepository() override;
    FeatureItem* getFeatureItem(std::string name) override;
    bool updateFeature(FeatureItem* item) override;
    // A caller that also needs the answer of getSelectorNodes must copy this list first, as that
    // call overwrites it.
    FeatureItemList* getInvalidatedNodes(std::string name) override;
    FeatureItemList* getSelectorNodes(std::string name) override;
    FeatureItemList* getBeginnerFeatures() override;
    FeatureItemList* getExpertFeatures() override;
    FeatureItemList* getGuruFeatures() override;
    std::map<std::string, bool>* getMapOfStates() override;

private:
    std::int32_t loadRepositoryThread();
    std::int32_t refreshRepositoryThread();
    bool loadCameraFeatures(const std::string& name, std::uint8_t level,
                            const VZCameraDLL::vz_feature_parameters_t& params, FeatureItem* item,
                            bool keepValueOnError);
    void loadCameraInvalidators(const std::string& name,
                                const VZCameraDLL::vz_feature_parameters_t& params);
    void loadCameraSelectors(const std::string& selected, const std::string& selector);
    void refreshFeatureState(const std::string& name,
                             const VZCameraDLL::vz_feature_parameters_t& params, FeatureItem* item);
    void removeOneItemSelectors();

    VZCameraRepositoryPrivate* priv_;
    VZCameraDLL::VZCamera* camera_;
    // The array and featureCount_ belong together and must change together; null with 0 is the
    // state before any load.
    VZCameraDLL::vz_feature_item_info_t* featureList_ = nullptr;
    std::uint32_t featureCount_ = 0;
    bool loaded_ = false;
};
