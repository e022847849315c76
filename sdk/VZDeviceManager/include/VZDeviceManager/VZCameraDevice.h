// The camera device: VZCameraLib behind ICameraDevice.
//
// Threads: camera operations run on a call thread of their own while the caller waits;
// getListOfCameras, findCameraInList and forceIP hold the queue lock meanwhile, getImage,
// getQueueLength and saveImageFile the image lock (taken before the queue lock). Statistics,
// the error getters, setReceiver, stopGrab, removeImageFromQueue and the stream channel
// settings and the image listeners run on the caller's thread, at any time. Ownership: a camera and
// a discovery object given to the constructor stay the caller's and must outlive the device.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"
#include "platform/export.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct VZCameraDevicePrivate;

// Public camera operations hand their work to a private twin that runs on a call thread: connect
// to discoverCamerasAndConnect, disconnect to disconnectCamera, forceIP to forceIPCamera. Where
// the public method already holds the queue lock, its twin must not take it again. The event
// interface is inherited privately, so users of the device cannot call or convert to it.
class VZ_EXPORT VZCameraDevice : public ICameraDevice, private VZCameraDLL::IVZEventError {
public:
    VZCameraDevice(VZCameraDLL::VZCamera* camera = nullptr,
                   VZCameraDLL::VZDiscovery* discovery = nullptr);
    virtual ~VZCameraDevice();
    // The device holds raw pointers, among them a stream that it deletes itself; a copy would
    // delete the same stream again.
    VZCameraDevice(const VZCameraDevice&) = delete;
    VZCameraDevice& operator=(const VZCameraDevice&) = delete;

    void setLogName(const std::string& name);
    VZCameraDLL::VZCamera* getCamera();
    const std::string& name() const;

    void setReceiver(ICameraEventReceiver* receiver) override;
    // The index counts cameras in the discovery object's list, where both protocols are mixed. It
    // is not a position in one of the two vectors of getListOfCameras.
    int connect(int index) override;
    int disconnect() override;
    int startGrab(bool keepImageCopy, bool acceptCorrupted) override;
    int stopGrab() override;
    // Reading and removing are separate steps: a reader calls removeImageFromQueue once it has
    // finished with the frame it got here.
    int getImage(VZCameraBuffer* display, VZCameraBuffer* histogram) override;
    int removeImageFromQueue() override;
    int getListOfCameras(std::vector<DiscoveryItemGEV>& gev, std::vector<DiscoveryItemU3V>& u3v,
                         bool ignoreSubnet) override;
    // Searches the list of the last discovery and starts none itself. The result is an index that
    // connect and forceIP accept.
    int findCameraInList(std::string text, std::shared_ptr<DiscoveryItem>& item) override;
    int forceIP(int index, NetworkData& data) override;
    int getLastError() override;
    int getGrabError() override;
    int getErrorString(int code, char* name, char* description) override;
    int getQueueLength() override;
    int isConnected() override;
    int isGrabbing() override;
    int getFPS(double& fps) override;
    int getNetworkUsageRate(double& rate) override;
    int getLostFrames(std::uint64_t& frames) override;
    int getTotalFrames(std::uint64_t& frames) override;
    int getAcquisitionFrameCount(std::uint64_t& frames) override;
    int saveCurrentConfigToFile(const char* path) override;
    int loadConfigFromFile(const char* path) override;
    int connectWithFile(const char* path) override;
    int saveXMLFile(const char* path) override;
    int getStreamChannelConfig(VZStreamChannelConfig& config) override;
    int setStreamChannelConfig(const VZStreamChannelConfig& config) override;
    int saveImageFile(const char* path, ImageFileType type) override;
    int setFeatureInt(const char* name, std::int64_t value) override;
    int getFeatureInt(const char* name, std::int64_t& value) override;
    int setFeatureDouble(const char* name, double value) override;
    int getFeatureDouble(const char* name, double& value) override;
    int setFeatureString(const char* name, const char* value) override;
    int getFeatureString(const char* name, char* value) override;
    int setFeatureEnum(const char* name, const char* entry) override;
    int getFeatureEnum(const char* name, char* entry) override;
    int setFeatureBool(const char* name, bool value) override;
    int getFeatureBool(const char* name, bool& value) override;
    int setFeatureCommand(const char* name, std::uint32_t value) override;
    int addImageListener(std::function<void()> listener) override;
    void removeImageListener(int id) override;

private:
    void OnVZEventError(std::uint8_t kind, std::int32_t code, const char* text) override;
    void sendText(const char* text);

    int discoverCamerasAndConnect(int index);
    int connectWithFileCamera(const char* path);
    int disconnectCamera();
    int discoveryCameras(std::vector<DiscoveryItemGEV>& gev, std::vector<DiscoveryItemU3V>& u3v,
                         bool ignoreSubnet);
    int findCamera(const std::string& text, std::shared_ptr<DiscoveryItem>& item);
    int forceIPCamera(int index, NetworkData& data);
    // Creates the stream object that fits the protocol, stores it in stream and adds it to the
    // camera. Other protocols are refused before anything is created.
    int addStream(VZCameraDLL::camera_info_types protocol);
    int setFeatureCommandCamera(const char* name, std::uint32_t value);
    int saveImageFileCamera(const char* path, ImageFileType type);

    int grabCamera();
    void endRun();
    int getImageBuffer(VZCameraBuffer* display, VZCameraBuffer* histogram,
                       VZCameraDLL::VZImage& image);
    vzPixelType getPixelType();
    int convertImage(VZCameraBuffer* display, VZCameraBuffer* histogram,
                     VZCameraDLL::VZImage& image);
    bool checkGrabbing();

    template <typename Fn>
    int statistic(Fn fn);

    // The run's format and geometry are written by the grab thread and read by getImage's
    // threads: whole-value cells.
    std::atomic<bool> keepImageCopy{false};
    VZCameraDLL::VZImage* lastImage = nullptr;
    // Atomic because setReceiver may run on any thread while events are being delivered on others.
    std::atomic<ICameraEventReceiver*> receiver{nullptr};
    // Being atomic protects each of these cells by itself, not the group: two loads in a row may
    // fall on either side of a store.
    std::atomic<vzPixelType> pixelType{vzPixelUnknown};
    // disconnectCamera clears this to tell the grab loop to end. That the loop has really ended is
    // told by priv->loopRunning, so the stream may not be deleted on this flag alone.
    std::atomic<bool> grabbing{false};
    std::atomic<bool> colorPixelType{false};
    std::atomic<std::int32_t> bitsPerPixel{8};
    // A float because packed formats use fractions of a byte: 12 bits packed take 1.5 bytes a
    // pixel, while the default 8 bits take 1.
    std::atomic<float> bytesPerPixel{1.0f};
    std::atomic<std::int64_t> windowWidth{0};
    std::atomic<std::int64_t> width{0};
    std::atomic<std::int64_t> height{0};
    std::atomic<bool> colorCamera{false};
    std::atomic<bool> krCamera{false};
    // Read once, when addStream creates a GigE Vision stream; a later change reaches only the next
    // stream. The USB3 Vision stream is created without it.
    std::atomic<bool> acceptCorrupted{true};
    // Holds the locks, the image queue and the state of the grab loop, whose types thus stay out
    // of this exported header.
    VZCameraDevicePrivate* priv = nullptr;
    std::atomic<bool> stopRequested{false};
    // Owned by the device. It is replaced and deleted under priv->streamMutex, and on disconnect
    // only after the grab loop has ended.
    VZCameraDLL::VZStream* stream = nullptr;
    VZCameraDLL::VZDiscovery* discovery = nullptr;
    VZCameraDLL::VZCamera* camera = nullptr;
    // Not owned: it points to an information object of the discovery or of the camera. Both
    // connect calls reset it to null first, so it never names the camera of an earlier connection.
    VZCameraDLL::VZCameraInfo* cameraInfo = nullptr;
    // Keeps the camera library's own code where a call returns a more general one. A failed
    // disconnect, for example, returns disconnectFailed and leaves the cause here.
    std::atomic<std::int32_t> lastError{0};
    std::atomic<std::int32_t> grabError{0};
};
