#pragma once
// The GigE driver on the vAZI layer: finds the camera by MAC or IP address (or in the device
// finder window), connects device and stream, applies configuration files, grabs through a
// pipeline and cuts each buffer into frames, counts lost frames, follows link losses and
// recoveries, translates property names and values, and uploads metric calibration data over the
// device's serial port.
//
// The layer calls the link sinks on its link thread and the parameter sink on the thread that
// wrote the parameter; `driver_lock_` keeps buffer retrieval apart from the stream's close and
// reopen there. Otherwise one caller at a time (see IGigEDriver).
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "driver_config.h"
#include "frame_assembly.h"
#include "gige_driver.h"
#include "vazi/device.h"
#include "vazi/pipeline.h"
#include "vazi/serial_port.h"
#include "vazi/stream.h"
#include "vazi/windows.h"

namespace orv3d::core::driver {

class GigEFrameGrabber final : public IGigEDriver, public PvGenEventSink, public PvDeviceEventSink {
public:
    // Connects; every failure throws orv3d::Error (a stream that cannot be opened is no failure:
    // the object then stays without stream and not connected).
    GigEFrameGrabber(orv3d::core::FrameGrabber* owner, const std::string& configuration);
    ~GigEFrameGrabber() override;

    int getDriverKind() override { return 0; }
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

    // Reached from the exports after a driver-kind test.
    int showCommunicationWindow();
    int showStreamWindow();
    int UploadMetricData(const void* data, int length);

    // The layer's device (tests reach its link through it).
    PvDevice* device() const { return device_.get(); }

    // The layer's notifications.
    void OnParameterUpdate(PvGenParameter* parameter) override { HeightFollowUp(parameter); }
    void OnLinkDisconnected(PvDevice* device) override;
    void OnLinkReconnected(PvDevice* device) override;

private:
    struct DeviceFree {
        void operator()(PvDevice* d) const;
    };
    struct StreamFree {
        void operator()(PvStream* s) const;
    };

    enum class Retrieval { frame, no_frame };
    Retrieval CreateFrame(uint32_t timeout_ms);
    void ReleaseQueue();
    // disconnect, and whatever it left, without failing (destruction and failed connections).
    void disconnect_quietly() noexcept;
    void StopAndCloseStream();
    void HeightFollowUp(PvGenParameter* parameter);
    void FindDevice(const std::string& mac, const std::string& ip,
                    std::unique_ptr<PvDeviceInfo>& chosen);
    void LookUpParameters();
    void ApplyParameterList(const ParameterList& list);
    int ShowWindow(PvGenBrowserWnd& window, PvGenParameterArray* parameters, const char* title);
    std::string FeatureText(const std::string& name, int size);
    // The type of the feature a name reaches (".Min" / ".Max" cut off); -18 when there is none.
    PvGenType FeatureType(const std::string& name);
    int WriteSerialBlock(uint16_t address, const uint8_t* bytes, int length);
    // Reads one answer byte, repeating reads until one comes or a read times out.
    int ReadAnswer(uint32_t timeout_ms);

    PvDeviceGEV* device_gev_ = nullptr;
    std::unique_ptr<PvDevice, DeviceFree> device_;
    std::string ip_address_;
    std::string mac_address_;
    std::unique_ptr<PvStream, StreamFree> stream_;
    PvStreamGEV* stream_gev_ = nullptr;
    std::unique_ptr<PvPipeline> pipeline_;

    PvGenInteger* tl_locked_ = nullptr;
    PvGenInteger* payload_size_ = nullptr;
    PvGenInteger* width_ = nullptr;
    PvGenInteger* height_ = nullptr;
    PvGenCommand* start_ = nullptr;
    PvGenCommand* stop_ = nullptr;
    PvGenBoolean* frame_combine_ = nullptr;
    PvGenInteger* frames_to_combine_ = nullptr;
    PvGenEnum* peak_detector_mode_ = nullptr;
    PvGenInteger* number_of_peaks_ = nullptr;
    PvGenInteger* data_format_ = nullptr;
    PvGenInteger* window_height_ = nullptr;
    PvGenInteger* peak0_height_ = nullptr;
    PvGenInteger* peak1_height_ = nullptr;
    std::vector<PvGenParameter*> sinks_on_;

    PvGenBrowserWnd device_window_, communication_window_, stream_window_;

    int32_t model_ = 6;
    int32_t family_ = 3;
    FrameLayout layout_;
    int32_t peaks_ = 1;
    bool frame_combine_on_ = false;

    std::atomic<bool> connected_{false};
    std::atomic<bool> grabbing_{false};
    std::atomic<bool> reconnected_{false};
    std::atomic<int32_t> reconnections_{0};
    orv3d::core::FrameGrabber* owner_;
    std::atomic<int32_t> lost_count_{0};
    int32_t queued_count_ = 0;
    int64_t last_stream_error_count_ = 0;
    std::deque<orv3d::driver::FrameRef> queue_;
    std::string configuration_;
    bool end_of_block_ = false;
    std::atomic<uint64_t> last_timestamp_{0};
    uint64_t timestamp_gap_limit_ = 0;
    std::mutex driver_lock_;
};

} // namespace orv3d::core::driver
