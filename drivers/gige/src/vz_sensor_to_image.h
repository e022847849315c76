#pragma once
// The GigE driver on the maker's camera library (chosen by "|driver=VZ"): connects by
// configuration file, MAC or IP address, opens one GigE Vision stream, cuts the library's
// buffers into frames, counts lost frames and translates property names and values by the
// library's rules, and shows the camera's features in the feature browser. Without a
// configuration it discovers and, as no discovery dialog can choose in this build, fails as a
// dialog closed without a choice. One caller at a time; buffer
// retrieval runs under `driver_lock_`.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "VZCameraLib/VZCameraLib.h"
#include "VZFeatureBrowser/VZFeatureBrowser.h"
#include "feature_receiver.h"
#include "frame_assembly.h"
#include "gige_driver.h"

namespace orv3d::core::driver {

class VZGigESensorToImage final : public IGigEDriver {
public:
    // Connects; a library failure throws -39 "gige fgd: " and the result's name, an unknown
    // model -18.
    VZGigESensorToImage(orv3d::core::FrameGrabber* owner, const std::string& configuration);
    ~VZGigESensorToImage() override;

    int getDriverKind() override { return 1; }
    int connect(const std::string& configuration) override;
    void freeze() override;
    void grab() override;
    int wait(uint32_t timeout_ms, orv3d_error* err) override;
    orv3d::core::Frame* getFrame() override;
    int getLostFramesCounter() override;
    int getGenICamFeatureS(const std::string& name, char* buffer, int size) override;
    int getGenICamFeatureI(const std::string& name, int* out) override;
    int getGenICamFeatureF(const std::string& name, float* out) override;
    int setGenICamFeatureS(const std::string& name, const std::string& value) override;
    int setGenICamFeatureI(const std::string& name, int value) override;
    int setGenICamFeatureF(const std::string& name, float value) override;
    uint64_t getHwTimestamp() override { return last_timestamp_; }
    bool isCameraConnected() override { return connected_; }
    int getReconnectionsCount() override { return reconnections_; }
    int showDeviceWindow() override;
    int saveConfigFile(const std::string& path) override;
    int loadConfigFile(const std::string& path) override;
    void disconnect() override;

    // The camera object (tests check its state through it).
    VZCameraDLL::VZCamera& camera() { return *camera_; }
    VZFeatureBrowserReceiver* receiver() { return receiver_.get(); }
    // The feature browser of the connected camera; null while not connected.
    VZFeatureBrowser* browser() { return browser_.get(); }
    bool grabbing() const { return grabbing_; }
    size_t queued() const { return queue_.size(); }

private:
    enum class Retrieval { frame, no_frame };
    Retrieval CreateFrame();
    void ReleaseQueue();
    // The text of a read; nothing for a pixel format outside the three.
    std::optional<std::string> ReadText(const std::string& name);
    uint8_t FeatureType(const std::string& translated, VZCameraDLL::vz_feature_parameters_t& p);
    std::string Lookup(const char* name) const;
    void HeightFollowUp(const std::string& target);
    // The browser's row of a feature, read again after a write through the driver.
    void RefreshRow(const std::string& name);

    VZCameraDLL::VZDiscovery discovery_;
    VZCameraDLL::VZCameraInfo* camera_info_ = nullptr;
    std::unique_ptr<VZCameraDLL::VZCamera> camera_;
    std::unique_ptr<VZCameraDLL::VZStream> stream_;
    std::unique_ptr<VZFeatureBrowserReceiver> receiver_;
    std::unique_ptr<VZFeatureBrowser> browser_;
    int32_t model_ = 6;
    FrameLayout layout_;
    int32_t peaks_ = 1;
    bool frame_combine_on_ = false;
    std::atomic<bool> connected_{false};
    std::atomic<bool> grabbing_{false};
    std::atomic<int32_t> reconnections_{0};
    orv3d::core::FrameGrabber* owner_;
    int32_t lost_count_ = 0;
    int32_t queued_count_ = 0;
    std::deque<orv3d::driver::FrameRef> queue_;
    std::string configuration_;
    bool end_of_block_ = false;
    std::atomic<uint64_t> last_timestamp_{0};
    std::mutex driver_lock_;
};

} // namespace orv3d::core::driver
