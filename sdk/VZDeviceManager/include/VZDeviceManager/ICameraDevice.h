// The camera device interface of the viewer stack and the records it exchanges.
//
// Threads: every operation may be called from any thread; camera operations run on a call
// thread of their own while the caller waits (see VZCameraDevice.h for the locks). Receiver
// calls arrive on call threads, the grab thread and the camera library's event thread.
// Ownership: DiscoveryItem texts point into the camera library's information objects and stay
// valid until the next discovery; VZCameraBuffer data belongs to the reader, who frees it with
// delete[].
#pragma once

#include "VZCameraLib/VZCameraLib.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ICameraEventReceiver {
public:
    virtual ~ICameraEventReceiver() = default;
    virtual void OnGrabStartedEvent() = 0;
    virtual void OnGrabFinishedEvent() = 0;
    virtual void OnGrabErrorEvent(const std::string& text) = 0;
    virtual void OnConnectionLostEvent() = 0;
};

struct DiscoveryItem {
    const char* modelName = nullptr;
    const char* deviceVersion = nullptr;
    const char* manufacturerInfo = nullptr;
    const char* serialNumber = nullptr;
    const char* userDefinedName = nullptr;
    std::int32_t accessStatus = 0; // 0 OK, 1 already opened, 2 not in the same subnet, 3 control
    std::int32_t protocol = 0;     // VZCameraDLL::camera_info_types
};

struct DiscoveryItemGEV : DiscoveryItem {
    const char* cameraMac = nullptr;
    const char* cameraIp = nullptr;
    const char* cameraSubnetMask = nullptr;
    const char* cameraDefaultGateway = nullptr;
    const char* adapterIp = nullptr;
    const char* adapterSubnetMask = nullptr;
    const char* adapterName = nullptr;
    const char* adapterDescription = nullptr;
    const char* adapterMac = nullptr;
};

struct DiscoveryItemU3V : DiscoveryItem {
    std::uint32_t genCPVersion = 0; // major in the high 16 bits
    std::uint32_t u3vVersion = 0;
    std::uint32_t speedSupport = 0;
    const char* familyName = nullptr;
    const char* deviceGUID = nullptr;
    const char* vendorName = nullptr;
};

// The force-IP dialog's texts; the device reads the last three.
struct NetworkData {
    const char* macAddress = nullptr;
    const char* currentIp = nullptr;
    const char* currentSubnetMask = nullptr;
    const char* currentGateway = nullptr;
    const char* adapter = nullptr;
    const char* newIp = nullptr;
    const char* newSubnetMask = nullptr;
    const char* newGateway = nullptr;
};

struct VZStreamChannelConfig {
    std::uint32_t channelValue1 = 0; // packet size
    std::uint32_t channelValue2 = 0; // inter-packet delay
    bool channelFlag1 = false;       // packet resend
    std::uint32_t packetTimeoutMs = 0;
    // Read: the device's streams receive through a packet socket (zero-copy), which they ask
    // for and get where the process may open one; written: the camera's own setting of it.
    bool channelFlag2 = false;
    std::uint32_t imageTimeoutMs = 0;
};

using ImageFileType = VZCameraDLL::vzImageFileType;

struct VZCameraBuffer {
    std::uint8_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t size = 0;
    std::int64_t frameCounter = 0;
    bool isColor = false;
    std::int32_t bitsPerPixel = 8;
    float bytesPerPixel = 1.0f;
    vzPixelType pixelType = vzPixelUnknown;
};

class ICameraDevice {
public:
    virtual void setReceiver(ICameraEventReceiver* receiver) = 0;
    virtual int connect(int index) = 0;
    virtual int disconnect() = 0;
    virtual int startGrab(bool keepImageCopy, bool acceptCorrupted) = 0;
    virtual int stopGrab() = 0;
    virtual int getImage(VZCameraBuffer* display, VZCameraBuffer* histogram) = 0;
    virtual int removeImageFromQueue() = 0;
    virtual int getListOfCameras(std::vector<DiscoveryItemGEV>& gev,
                                 std::vector<DiscoveryItemU3V>& u3v, bool ignoreSubnet) = 0;
    virtual int findCameraInList(std::string text, std::shared_ptr<DiscoveryItem>& item) = 0;
    virtual int forceIP(int index, NetworkData& data) = 0;
    virtual int getLastError() = 0;
    virtual int getGrabError() = 0;
    virtual int getErrorString(int code, char* name, char* description) = 0;
    virtual int getQueueLength() = 0;
    virtual int isConnected() = 0;
    virtual int isGrabbing() = 0;
    virtual int getFPS(double& fps) = 0;
    virtual int getNetworkUsageRate(double& rate) = 0;
    virtual int getLostFrames(std::uint64_t& frames) = 0;
    virtual int getTotalFrames(std::uint64_t& frames) = 0;
    virtual int getAcquisitionFrameCount(std::uint64_t& frames) = 0;
    // The file calls answer a file that cannot be made or written with OPEN_FILE_FAILED
    // (0x800B0000); errno then holds the system's reason on the caller's thread.
    virtual int saveCurrentConfigToFile(const char* path) = 0;
    virtual int loadConfigFromFile(const char* path) = 0;
    virtual int connectWithFile(const char* path) = 0;
    virtual int saveXMLFile(const char* path) = 0;
    virtual int getStreamChannelConfig(VZStreamChannelConfig& config) = 0;
    virtual int setStreamChannelConfig(const VZStreamChannelConfig& config) = 0;
    virtual int saveImageFile(const char* path, ImageFileType type) = 0;
    virtual int setFeatureInt(const char* name, std::int64_t value) = 0;
    virtual int getFeatureInt(const char* name, std::int64_t& value) = 0;
    virtual int setFeatureDouble(const char* name, double value) = 0;
    virtual int getFeatureDouble(const char* name, double& value) = 0;
    virtual int setFeatureString(const char* name, const char* value) = 0;
    virtual int getFeatureString(const char* name, char* value) = 0;
    virtual int setFeatureEnum(const char* name, const char* entry) = 0;
    virtual int getFeatureEnum(const char* name, char* entry) = 0;
    virtual int setFeatureBool(const char* name, bool value) = 0;
    virtual int getFeatureBool(const char* name, bool& value) = 0;
    virtual int setFeatureCommand(const char* name, std::uint32_t value) = 0;

    // Added after the operations above, which keep their places. A listener is called on the
    // grab thread each time a frame is queued and when a run ends, so that a reader can wait on
    // a signal of its own instead of polling the queue. It must return quickly and must not add
    // or remove listeners; once removeImageListener(id) returns it is not called again.
    virtual int addImageListener(std::function<void()> listener) = 0;
    virtual void removeImageListener(int id) = 0;

protected:
    ~ICameraDevice() = default;
};
