// VZCameraLib: the class interface of the maker's GigE Vision and USB3 Vision camera library,
// over the flat camera library vzcCameraLib (result codes, texts, parameter and configuration
// files, pixel conversions, debayering and image files are that library's) and the core of
// platform/gige.
//
// Threads: one VZCamera may be used from several threads at once (feature access, a grab loop
// and statistics); a VZStream is read by one thread at a time, its statistics from any thread.
// VZDiscovery, VZBuffer and VZImage are not shared between threads without the caller's lock.
// Ownership: VZCameraInfo objects belong to their VZDiscovery (or VZCamera) until its next
// discovery or connection; a stream given to AddStream stays the caller's and must outlive its
// use by the camera; images and buffers own their data unless GetImage made a view.
#pragma once

#include "platform/export.h"
#include "vzcCameraLib/vzcCameraLib.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VZCameraDLL {

using vzPixelType = ::vzPixelType;
using vz_feature_parameters_t = ::vz_feature_parameters_t;

static_assert(offsetof(vz_feature_parameters_t, intMin) == 8);
static_assert(offsetof(vz_feature_parameters_t, intMax) == 16);
static_assert(offsetof(vz_feature_parameters_t, access) == 32);
static_assert(offsetof(vz_feature_parameters_t, representation) == 34);
static_assert(offsetof(vz_feature_parameters_t, increment) == 36);
static_assert(offsetof(vz_feature_parameters_t, commandValue) == 40);
static_assert(offsetof(vz_feature_parameters_t, enumCount) == 48);
static_assert(offsetof(vz_feature_parameters_t, visibility) == 49);
static_assert(offsetof(vz_feature_parameters_t, floatMin) == 56);
static_assert(offsetof(vz_feature_parameters_t, floatMax) == 64);
static_assert(offsetof(vz_feature_parameters_t, floatIncrement) == 72);
static_assert(offsetof(vz_feature_parameters_t, available) == 81);
static_assert(offsetof(vz_feature_parameters_t, locked) == 82);
static_assert(offsetof(vz_feature_parameters_t, invalidatorCount) == 98);

enum camera_info_types : std::uint32_t { CAMERA_GEV = 1, CAMERA_U3V = 2 };

enum vzBayerFilterType : std::uint32_t { vzBayerNearestNeighbor = 0, vzBayerBilinear = 1 };

enum vzImageFileType : std::uint32_t { vzImageFileRaw = 1, vzImageFileBmp = 2, vzImageFilePng = 3 };

// One entry of the feature list: categories and features depth first; the features a selector
// selects follow it once, one level deeper.
#pragma pack(push, 1)
struct vz_feature_item_info_t {
    char name[128];
    std::uint8_t isFeature;
    std::uint8_t level;
    std::uint8_t visibility;
};
#pragma pack(pop)
static_assert(sizeof(vz_feature_item_info_t) == 131);
static_assert(offsetof(vz_feature_item_info_t, level) == 129);

// Stream channel settings of a GigE Vision camera.
struct vzcamera_channel_t {
    std::uint32_t packetSize;       // bytes; 0 keeps the negotiated size
    std::uint32_t interPacketDelay; // device ticks
    bool packetResend;              // ask for lost packets again (where the camera can)
    std::uint32_t packetTimeoutMs;  // wait for a missing packet before asking again
    bool packetSocket;              // zero-copy reception for the next stream
    std::uint32_t imageTimeoutMs;   // how long GetNextBuffer waits for a frame
};

struct StreamStatistics {
    std::uint64_t lostFrames;
    std::uint64_t totalFrames;
    double framesPerSecond;
    double megabitsPerSecond;
};

// A 32-bit result code of the camera SDK (0 success); the low 16 bits are the transport status.
class VZ_EXPORT VZResult {
public:
    VZResult(std::uint32_t code = 0) : code_(code) {}
    std::uint32_t GetResultCode() const { return code_; }
    std::uint32_t GetInternalCode() const { return code_ & 0xFFFFu; }
    std::string GetDescription() const;
    bool operator==(int value) const { return code_ == static_cast<std::uint32_t>(value); }
    bool operator!=(int value) const { return !(*this == value); }

private:
    std::uint32_t code_;
};

// Receives the library's error events: 0x80790000 when the link to a camera is lost.
class IVZEventError {
public:
    virtual ~IVZEventError() = default;
    virtual void OnVZEventError(std::uint8_t kind, std::int32_t code, const char* text) = 0;
};

VZ_EXPORT void SetEventErrorReceiver(IVZEventError* receiver);
// Delivers an error event to that receiver, if any (the library's transports call it).
VZ_EXPORT void SendEventError(std::int32_t code, const char* text);
// name holds at least 43 bytes, description at least 120.
VZ_EXPORT void VZGetErrorString(std::uint32_t code, char* name, char* description);
VZ_EXPORT float GetPixelSizeBytes(vzPixelType type);

class VZCameraInfoGEV;
class VZCameraInfoU3V;

class VZ_EXPORT VZCameraInfo {
public:
    VZCameraInfo(camera_info_types protocol, const vzgev_info_t* gev, const vzu3v_info_t* u3v,
                 bool ignoreSubnet);
    virtual ~VZCameraInfo();
    VZCameraInfo(const VZCameraInfo&) = delete;
    VZCameraInfo& operator=(const VZCameraInfo&) = delete;

    virtual camera_info_types GetProtocol() const;
    virtual const char* GetModelName() const;
    virtual const char* GetDeviceVersion() const;
    virtual const char* GetManufacturerInfo() const;
    virtual const char* GetSerialNumber() const;
    virtual const char* GetUserDefinedName() const;
    // 0 OK, 1 already opened, 2 not in the same subnet, 3 control opened.
    virtual std::uint8_t GetAccessStatus() const;

    VZCameraInfoGEV* GetCameraInfoGEV() const;
    VZCameraInfoU3V* GetCameraInfoU3V() const;
    // The flat library's entry for this camera.
    vzcamera_info_t entry() const;

private:
    camera_info_types protocol_;
    bool ignoreSubnet_;
    std::unique_ptr<vzgev_info_t> gev_;
    std::unique_ptr<vzu3v_info_t> u3v_;
    std::unique_ptr<VZCameraInfoGEV> gevView_;
    std::unique_ptr<VZCameraInfoU3V> u3vView_;
};

class VZ_EXPORT VZCameraInfoGEV {
public:
    explicit VZCameraInfoGEV(const vzgev_info_t& info) : info_(info) {}
    const char* GetCamMAC() const { return info_.mac; }
    const char* GetCamIP() const { return info_.ip; }
    const char* GetCamSubnet() const { return info_.subnetMask; }
    const char* GetCamGateway() const { return info_.gateway; }
    const char* GetAdapterIP() const { return info_.hostIp; }
    const char* GetAdapterMask() const { return info_.hostMask; }
    const char* GetAdapterName() const { return info_.interfaceName; }
    const char* GetAdapterDescription() const { return info_.adapterDescription; }
    const char* GetAdapterMAC() const { return info_.adapterMac; }

private:
    const vzgev_info_t& info_;
};

// The core does not read the GenCP and USB3 Vision versions or the speed of a device: they
// report 1.0, 1.0 and SuperSpeed.
class VZ_EXPORT VZCameraInfoU3V {
public:
    explicit VZCameraInfoU3V(const vzu3v_info_t& info) : info_(info) {}
    std::uint32_t GetGenCPVersion() const { return 0x00010000u; }
    std::uint32_t GetVersion() const { return 0x00010000u; }
    std::uint8_t GetSpeedSupport() const { return 0x04; }
    const char* GetFamilyName() const { return info_.model; }
    const char* GetDeviceGUID() const { return info_.deviceId; }
    const char* GetVendorName() const { return info_.vendor; }

private:
    const vzu3v_info_t& info_;
};

class VZ_EXPORT VZDiscovery {
public:
    VZDiscovery();
    virtual ~VZDiscovery();
    VZDiscovery(const VZDiscovery&) = delete;
    VZDiscovery& operator=(const VZDiscovery&) = delete;

    // Rebuilds the camera list, GigE Vision cameras first; finding none is a success.
    virtual VZResult DiscoverCameras(bool ignoreSubnet);
    virtual std::uint8_t GetCameraCount();
    virtual VZResult GetCameraInfo(VZCameraInfo*& info, std::uint8_t index);
    // New dotted addresses for a GigE Vision camera.
    virtual VZResult ForceIP(VZCameraInfo* info, const char* ip, const char* mask,
                             const char* gateway);

private:
    vzdiscovery_t record_{};
    std::vector<std::unique_ptr<VZCameraInfo>> cameras_;
};

class VZImage;

// One frame taken from a stream.
class VZ_EXPORT VZBuffer {
public:
    VZBuffer();
    virtual ~VZBuffer();
    VZBuffer(const VZBuffer&) = delete;
    VZBuffer& operator=(const VZBuffer&) = delete;

    // Null when the buffer holds no image.
    const std::uint8_t* GetRawData() const;
    std::size_t GetRawSize() const { return data_.size(); }
    bool IsFrameCorrupted() const { return corrupted_; }
    std::uint64_t GetFrameCounter() const { return frameCounter_; }
    std::uint64_t GetTimestamp() const { return timestamp_; }
    // A view of the buffer's data.
    VZResult GetImage(VZImage& image) const;
    // An image with a copy of the data.
    VZResult GetImageCopy(VZImage& image) const;

    // Filled by streams.
    std::uint8_t* Prepare(std::size_t size);
    void SetFrame(vzPixelType type, std::uint32_t width, std::uint32_t height,
                  std::uint64_t frameCounter, std::uint64_t timestamp, bool corrupted);
    void Clear();

private:
    std::vector<std::uint8_t> data_;
    bool hasImage_ = false;
    bool corrupted_ = false;
    vzPixelType pixelType_ = vzPixelUnknown;
    std::uint32_t width_ = 0, height_ = 0;
    std::uint64_t frameCounter_ = 0, timestamp_ = 0;
};

class VZ_EXPORT VZImage {
public:
    VZImage();
    VZImage(const VZImage& other);
    VZImage(vzPixelType type, std::uint64_t size, std::uint32_t width, std::uint32_t height, int,
            int, int, int);
    VZImage& operator=(const VZImage& other);
    ~VZImage();

    std::uint8_t* GetImageData() const { return data_; }
    std::uint64_t GetImageSize() const { return size_; }
    std::uint32_t GetWidth() const { return width_; }
    std::uint32_t GetHeight() const { return height_; }
    vzPixelType GetPixelType() const { return type_; }
    void ReleaseImage();

    VZResult ConvertTo(VZImage& out, vzPixelType type, vzBayerFilterType filter) const;
    // Decodes a Kroval-coded image into out, whose width and type the caller has set.
    VZResult DemodulateKR(VZImage& out, bool colour) const;
    VZResult SaveToFile(const char* path, vzImageFileType type) const;

    // A view of memory the caller keeps alive.
    void SetView(vzPixelType type, std::uint8_t* data, std::uint64_t size, std::uint32_t width,
                 std::uint32_t height);
    // An image of its own of size bytes.
    void Allocate(vzPixelType type, std::uint64_t size, std::uint32_t width, std::uint32_t height);

private:
    std::vector<std::uint8_t> storage_;
    std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    vzPixelType type_ = vzPixelUnknown;
};

class VZCamera;

class VZ_EXPORT VZStream {
public:
    virtual ~VZStream();
    VZStream(const VZStream&) = delete;
    VZStream& operator=(const VZStream&) = delete;

    // Waits for the next frame or the image time-out. A failure code with data: an incomplete
    // frame (delivered only when the stream accepts them).
    virtual VZResult GetNextBuffer(VZBuffer* buffer);
    // Buffers are the caller's; kept for callers that hand them back.
    virtual VZResult ReleaseBuffer(VZBuffer* buffer);
    virtual StreamStatistics GetStreamStatistics();
    // Frames of a counted acquisition ("MultiFrame"); 0 continuous.
    virtual std::uint64_t GetAcquisitionFrameCount();

    // Set by the camera it is added to.
    void Attach(VZCamera* camera);
    void Detach();
    void StartCounting(std::uint64_t frameCount);
    bool acceptsIncomplete() const { return acceptIncomplete_; }

protected:
    VZStream(camera_info_types protocol, bool acceptIncomplete);
    camera_info_types protocol_;
    bool acceptIncomplete_;

private:
    void Count(std::size_t bytes, std::uint64_t frameId, bool delivered);

    std::atomic<VZCamera*> camera_{nullptr};
    std::mutex statsMutex_;
    StreamStatistics stats_{};
    std::uint64_t frameCount_ = 0;
    std::uint64_t lastFrameId_ = 0;
    std::uint64_t undeliveredSinceLast_ = 0; // counted lost already, inside the next id gap
    std::uint64_t startMs_ = 0, windowStartMs_ = 0, windowFrames_ = 0, bytes_ = 0;
};

class VZ_EXPORT VZStreamGEV : public VZStream {
public:
    // packetSocket: zero-copy reception; packetResend: ask for lost packets again;
    // negotiatePacketSize: the largest packet size that gets through; acceptIncomplete:
    // deliver incomplete frames with their failure code.
    VZStreamGEV(bool packetSocket, bool packetResend, bool negotiatePacketSize,
                bool acceptIncomplete);
    bool packetSocket() const { return packetSocket_; }
    bool packetResend() const { return packetResend_; }
    bool negotiatePacketSize() const { return negotiatePacketSize_; }

private:
    bool packetSocket_, packetResend_, negotiatePacketSize_;
};

class VZ_EXPORT VZStreamU3V : public VZStream {
public:
    VZStreamU3V();
};

class VZ_EXPORT VZCamera {
public:
    VZCamera();
    virtual ~VZCamera();
    VZCamera(const VZCamera&) = delete;
    VZCamera& operator=(const VZCamera&) = delete;

    virtual VZResult Connect(VZCameraInfo& info);
    // count texts, key then value: "ip", "mac", "deviceid", "sn" or "file" (a parameter file).
    virtual VZResult Connect(std::uint8_t count, ...);
    virtual VZResult GetCameraInfo(VZCameraInfo*& info);
    virtual VZResult Disconnect();
    virtual std::uint8_t IsConnected();
    virtual std::uint8_t IsGrabbing();
    virtual void SetDisconnected();
    // "PixelColorFilter" other than "None", or else a Bayer or RGB entry of "PixelFormat".
    virtual bool isColorCamera();
    // "Kroval_Enable" reads true.
    virtual bool isKRCamera();

    virtual VZResult AddStream(VZStream* stream);
    virtual VZResult Grab();
    virtual VZResult Freeze();

    virtual VZResult GetFeatureInt(const char* name, std::int64_t& value);
    virtual VZResult SetFeatureInt(const char* name, std::int64_t value);
    virtual VZResult GetFeatureFloat(const char* name, double& value);
    virtual VZResult SetFeatureFloat(const char* name, double value);
    virtual VZResult GetFeatureBool(const char* name, bool& value);
    virtual VZResult SetFeatureBool(const char* name, bool value);
    // value holds at least 256 bytes: the text is cut to 255 characters.
    virtual VZResult GetFeatureString(const char* name, char* value);
    virtual VZResult SetFeatureString(const char* name, const char* value);
    virtual VZResult GetFeatureEnum(const char* name, char* entry);
    virtual VZResult SetFeatureEnum(const char* name, const char* entry);
    virtual VZResult SetFeatureCommand(const char* name, std::uint32_t value);

    // The list stays the camera's until the next call or disconnection.
    virtual VZResult GetFeatureList(vz_feature_item_info_t*& list, std::uint32_t& count);
    virtual VZResult GetFeatureParams(const char* name, vz_feature_parameters_t* params);
    virtual VZResult GetFeatureEnumName(const char* name, std::uint32_t index, char* entry);
    virtual VZResult GetFeatureInvalidator(const char* name, std::uint32_t index, char* out);
    virtual VZResult GetFeatureToolTip(const char* name, char* out, std::uint32_t size);

    virtual VZResult GetHeartbeatRate(std::uint32_t& ms);
    virtual VZResult SetHeartbeatRate(std::uint32_t ms);
    virtual VZResult GetChannelParameter(vzcamera_channel_t& channel);
    virtual VZResult SetChannelParameter(vzcamera_channel_t channel);

    virtual VZResult SaveCurrentConfigToFile(const char* path);
    virtual VZResult LoadConfigFromFile(const char* path);
    virtual VZResult GetXMLFile(const char* path);

    // Used by streams: a stream that goes is no longer the camera's.
    void RemoveStream(VZStream* stream);
    // Used by streams: the next frame of the running acquisition into buffer.
    virtual VZResult NextFrame(VZBuffer& buffer, bool acceptIncomplete);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace VZCameraDLL
