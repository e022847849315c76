// Transport operations of the flat camera library: the GigE Vision transport (GEV_*), the USB3
// Vision transport (U3V_*) and the GenICam description reader (XML_*), on the core of
// platform/gige.h. Every operation returns a 16-bit status (status.h); GigE Vision calls name a
// camera by its slot number 1..20.
#pragma once

#include "platform/export.h"
#include "platform/gige.h"

#include <cstdint>

namespace platform::gige::sphinx {

inline constexpr unsigned kSlots = 20;
// Devices one discovery lists: as many as the camera library's discovery record holds.
inline constexpr unsigned kDiscoveryEntries = 40;

#pragma pack(push, 1)
// One discovered GigE Vision device, as the discovery table holds it (420 bytes).
struct GEV_DISCOVERY_ENTRY {
    std::uint32_t ip; // network byte order
    char manufacturer[32];
    char model[32];
    char version[32];
    std::uint32_t hostIp;   // network byte order
    std::uint32_t hostMask; // network byte order
    std::uint8_t mac[6];
    std::uint8_t reserved0[2];
    std::uint32_t subnetMask; // host byte order
    std::uint32_t gateway;    // host byte order
    char interfaceName[260];
    char serial[16];
    char userName[16];
    std::uint8_t unavailable;
    std::uint8_t reserved1[3];
};
static_assert(sizeof(GEV_DISCOVERY_ENTRY) == 420);

// What did not fit the discovery table.
inline constexpr std::uint8_t kDiscoveryMoreDevices = 0x01; // more devices answered than entries
inline constexpr std::uint8_t kDiscoverySerialCut = 0x02;   // a serial filled its whole field

struct GEV_DISCOVERY_TABLE {
    std::uint8_t count;
    std::uint8_t cut; // kDiscovery* bits
    std::uint8_t reserved[2];
    GEV_DISCOVERY_ENTRY entries[kDiscoveryEntries];
    char serials[kDiscoveryEntries][17]; // each entry's serial whole, as the device sent it
};
static_assert(sizeof(GEV_DISCOVERY_TABLE) == 4 + 40 * 420 + 40 * 17);
#pragma pack(pop)

// Where a camera is reached: what GEV_OpenCamera needs of a slot.
struct GEV_CAMERA_ADDRESS {
    std::uint32_t cameraIp;   // as the discovery table stores it
    std::uint32_t streamPort; // 0: chosen by the transport
    std::uint32_t hostIp;
    std::uint32_t hostMask;
    char interfaceName[260];
};

// Header of one image.
struct GEV_IMAGE_HEADER {
    std::uint64_t frameId;
    std::uint64_t timestamp;
    std::uint32_t pixelType;
    std::uint32_t width, height, offsetX, offsetY;
    std::uint16_t paddingX, paddingY;
    std::uint32_t missingPackets;
};

// Stream channel settings (24 bytes).
struct GEV_CHANNEL_PARAMETER {
    std::uint32_t packetSize;       // bytes, 0: keep
    std::uint32_t interPacketDelay; // device ticks
    std::uint32_t packetResend;     // non-zero: ask for lost packets again
    std::uint32_t frameRetentionMs; // how long an incomplete frame is waited for
    std::uint32_t packetTimeoutMs;  // how long a missing packet is waited for before resend
    std::uint32_t socketBufferSize; // bytes, 0: automatic
};
static_assert(sizeof(GEV_CHANNEL_PARAMETER) == 24);

using GEV_FEATURE_PARAMETER = FeatureParameters;

// One node of the transport's feature list; the list belongs to the transport and stays valid
// until the next list call on the same camera or its close.
struct GEV_FEATURE_NODE {
    GEV_FEATURE_NODE* next;
    char name[128];
    std::uint8_t isFeature;
    std::uint8_t level;
};

// Receives transport messages (a level and a text); the answer is not used.
using GEV_MESSAGE_CALLBACK = bool (*)(int level, const char* text);

inline constexpr std::uint32_t kImageTimeoutMs = 1000;
inline constexpr std::uint32_t kOwnBuffers = 4;
// The heartbeat time-out of the GigE Vision standard, until the camera's own is read.
inline constexpr std::uint32_t kDefaultHeartbeatMs = 3000;

VZ_EXPORT Status GEV_Discover(GEV_DISCOVERY_TABLE* table, std::uint32_t reserved,
                              std::uint32_t timeout_ms, std::uint32_t interface_index);
VZ_EXPORT Status GEV_ForceIP(std::uint32_t ip, std::uint32_t mask, std::uint32_t gateway,
                             const std::uint8_t mac[6]); // addresses in host byte order

VZ_EXPORT Status GEV_OpenCamera(std::uint8_t slot, const GEV_CAMERA_ADDRESS* address,
                                GEV_MESSAGE_CALLBACK callback, void* reserved, std::uint32_t mode);
VZ_EXPORT Status GEV_CloseCamera(std::uint8_t slot);
VZ_EXPORT Status GEV_InitXml(std::uint8_t slot);

// The zero-copy receive path (packet socket) stands in for a filter driver.
VZ_EXPORT Status GEV_InitFilterDriver(std::uint8_t slot);
VZ_EXPORT Status GEV_GetFilterDriverState(std::uint8_t slot, std::uint8_t* available,
                                          std::uint8_t* enabled);
VZ_EXPORT Status GEV_CloseFilterDriver(std::uint8_t slot);

VZ_EXPORT Status GEV_OpenStreamChannel(std::uint8_t slot, std::uint32_t host_ip, std::uint16_t port,
                                       std::uint32_t reserved);
VZ_EXPORT Status GEV_CloseStreamChannel(std::uint8_t slot);

VZ_EXPORT Status GEV_WriteRegister(std::uint8_t slot, std::uint32_t address, std::uint32_t count,
                                   const std::uint32_t* values);
VZ_EXPORT Status GEV_StartAcquisition(std::uint8_t slot, std::uint32_t value);
VZ_EXPORT Status GEV_StopAcquisition(std::uint8_t slot);

VZ_EXPORT Status GEV_GetFeatureParameter(std::uint8_t slot, const char* name,
                                         GEV_FEATURE_PARAMETER* out);
VZ_EXPORT Status GEV_GetFeatureList(std::uint8_t slot, GEV_FEATURE_NODE** head,
                                    std::uint32_t* depth);
VZ_EXPORT Status GEV_GetFeatureInteger(std::uint8_t slot, const char* name, std::int64_t* value);
VZ_EXPORT Status GEV_SetFeatureInteger(std::uint8_t slot, const char* name, std::int64_t value);
VZ_EXPORT Status GEV_GetFeatureFloat(std::uint8_t slot, const char* name, double* value);
VZ_EXPORT Status GEV_SetFeatureFloat(std::uint8_t slot, const char* name, double value);
// Writes at most the feature's length (its parameter record) and a terminator.
VZ_EXPORT Status GEV_GetFeatureString(std::uint8_t slot, const char* name, char* value);
VZ_EXPORT Status GEV_SetFeatureString(std::uint8_t slot, const char* name, const char* value);
VZ_EXPORT Status GEV_GetFeatureBoolean(std::uint8_t slot, const char* name, std::int32_t* value);
VZ_EXPORT Status GEV_SetFeatureBoolean(std::uint8_t slot, const char* name, std::uint32_t value);
VZ_EXPORT Status GEV_GetFeatureCommand(std::uint8_t slot, const char* name, std::int32_t* done);
VZ_EXPORT Status GEV_SetFeatureCommand(std::uint8_t slot, const char* name, std::uint32_t value);
VZ_EXPORT Status GEV_GetFeatureEnumeration(std::uint8_t slot, const char* name, char* out,
                                           std::uint32_t size);
VZ_EXPORT Status GEV_SetFeatureEnumeration(std::uint8_t slot, const char* name, const char* text,
                                           std::uint32_t length);
VZ_EXPORT Status GEV_GetFeatureEnumerationName(std::uint8_t slot, const char* name,
                                               std::uint32_t index, char* out, std::uint32_t size);
VZ_EXPORT Status GEV_GetFeatureInvalidator(std::uint8_t slot, const char* name, std::uint32_t index,
                                           char* out, std::uint32_t size);
VZ_EXPORT Status GEV_GetFeatureTooltip(std::uint8_t slot, const char* name, char* out,
                                       std::uint32_t size);

VZ_EXPORT Status GEV_SetHeartbeatRate(std::uint8_t slot, std::uint32_t timeout_ms);
VZ_EXPORT Status GEV_GetHeartbeatRate(std::uint8_t slot, std::uint32_t* timeout_ms);
// The heartbeat time-out the camera's loss is measured by (last read from or written to the
// camera), given without asking it: the camera is lost once it has answered nothing for that
// long, and from then on every call that needs it answers heartbeat_read_error at once (so does
// every call on a slot GEV_CloseCamera closed, until it is opened again).
VZ_EXPORT Status GEV_GetRetryBound(std::uint8_t slot, std::uint32_t* bound_ms);
VZ_EXPORT Status GEV_SetPacketResend(std::uint8_t slot, std::uint32_t on);
VZ_EXPORT Status GEV_GetFPS(std::uint8_t slot, double* fps);
VZ_EXPORT Status GEV_SetChannelParameter(std::uint8_t slot, const GEV_CHANNEL_PARAMETER* in);
VZ_EXPORT Status GEV_GetChannelParameter(std::uint8_t slot, GEV_CHANNEL_PARAMETER* out);
// Negotiates the largest packet size between min_size and max_size; step is not needed by the
// negotiation and is accepted for compatibility.
VZ_EXPORT Status GEV_FindMaxPacketSize(std::uint8_t slot, std::uint16_t* size,
                                       std::uint16_t max_size, std::uint16_t min_size,
                                       std::uint16_t step);

// Waits for the next image and copies it into buffer, which holds at least "PayloadSize" bytes.
VZ_EXPORT Status GEV_GetImage(std::uint8_t slot, GEV_IMAGE_HEADER* header, std::uint8_t* buffer);
// Streams into count caller buffers of "PayloadSize" bytes each instead of the transport's own.
VZ_EXPORT Status GEV_SetRingBuffer(std::uint8_t slot, std::uint32_t count, std::uint8_t** buffers);
VZ_EXPORT Status GEV_GetRingImage(std::uint8_t slot, GEV_IMAGE_HEADER* header, std::uint8_t* index,
                                  std::uint8_t** buffers);
VZ_EXPORT Status GEV_QueueRingBuffer(std::uint8_t slot, std::uint32_t index);
VZ_EXPORT Status GEV_ReleaseRingBuffer(std::uint8_t slot);

VZ_EXPORT Status GEV_GetXmlSize(std::uint8_t slot, std::uint32_t* size);
VZ_EXPORT Status GEV_ReadXml(std::uint8_t slot, std::uint8_t* buffer);

// How long GEV_GetImage waits for a frame (kImageTimeoutMs until set).
VZ_EXPORT Status GEV_SetImageTimeout(std::uint8_t slot, std::uint32_t timeout_ms);
VZ_EXPORT Status GEV_GetImageTimeout(std::uint8_t slot, std::uint32_t* timeout_ms);
// Statistics of the slot's stream, for the layers that report them.
VZ_EXPORT Status GEV_GetStreamStatistics(std::uint8_t slot, StreamStatistics* out);

// ---------------------------------------------------------------------------------------------
// USB3 Vision transport.

#pragma pack(push, 1)
// One USB3 Vision device of the device table (471 bytes); the identifier text the device is
// opened by begins at offset 8.
struct U3V_DEVICE_ENTRY {
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint8_t reserved0[4];
    char deviceId[128];
    char vendor[64];
    char model[64];
    char serial[64];
    char version[64];
    char userName[64];
    std::uint8_t reserved1[14];
    std::uint8_t unavailable;
};
static_assert(sizeof(U3V_DEVICE_ENTRY) == 471);

struct U3V_IMAGE_HEADER {
    std::uint64_t frameId;
    std::uint64_t timestamp;
    std::uint32_t pixelType;
    std::uint32_t width, height, offsetX, offsetY;
    std::uint16_t paddingX;
    std::uint32_t missingPackets;
};
static_assert(sizeof(U3V_IMAGE_HEADER) == 42);
#pragma pack(pop)

using U3V_HANDLE = void*;
using U3V_LOG_CALLBACK = void (*)(int level, const char* text);
using U3V_EVENT_CALLBACK = bool (*)(void* event, std::uint32_t size);

// Fills up to capacity entries with the USB3 Vision devices present.
VZ_EXPORT Status U3V_EnumerateDevices(U3V_DEVICE_ENTRY* entries, std::uint32_t capacity,
                                      std::uint32_t* count);
VZ_EXPORT Status U3V_OpenDevice(const char* id, U3V_HANDLE* device, U3V_LOG_CALLBACK log,
                                std::uint32_t level);
VZ_EXPORT Status U3V_OpenControl(U3V_HANDLE device, U3V_HANDLE* control);
VZ_EXPORT Status U3V_OpenEvent(U3V_HANDLE device, U3V_HANDLE control, U3V_HANDLE* event,
                               U3V_EVENT_CALLBACK callback, std::uint32_t timeout_ms);
VZ_EXPORT Status U3V_OpenStream(U3V_HANDLE device, U3V_HANDLE control, U3V_HANDLE* stream,
                                std::uint32_t timeout_ms);
// *buffer receives a copy of the description that the caller releases with U3V_FreeXml.
VZ_EXPORT Status U3V_ReadXml(U3V_HANDLE control, std::uint8_t** buffer, std::uint32_t* size,
                             std::uint32_t flag);
VZ_EXPORT void U3V_FreeXml(std::uint8_t* buffer);
VZ_EXPORT Status U3V_ReadMem(U3V_HANDLE control, std::uint64_t address, std::uint32_t length,
                             void* buffer);
VZ_EXPORT Status U3V_WriteMem(U3V_HANDLE control, std::uint64_t address, std::uint32_t length,
                              const void* buffer);
VZ_EXPORT Status U3V_SetBufferCount(U3V_HANDLE stream, std::uint32_t count);
VZ_EXPORT Status U3V_SetTransferSize(U3V_HANDLE stream, std::uint32_t size);
VZ_EXPORT Status U3V_AcquisitionStart(U3V_HANDLE stream, std::uint32_t value);
VZ_EXPORT Status U3V_AcquisitionStop(U3V_HANDLE stream, std::uint32_t* delivered,
                                     std::uint32_t* dropped);
// Copies the next image into buffer (at least "PayloadSize" bytes).
VZ_EXPORT Status U3V_GetImage(U3V_HANDLE stream, std::uint8_t* buffer, std::uint32_t timeout_ms,
                              U3V_IMAGE_HEADER* header);
VZ_EXPORT Status U3V_CloseStream(U3V_HANDLE stream);
VZ_EXPORT Status U3V_CloseEvent(U3V_HANDLE event);
VZ_EXPORT Status U3V_CloseControl(U3V_HANDLE control);
VZ_EXPORT Status U3V_CloseDevice(U3V_HANDLE device);

// ---------------------------------------------------------------------------------------------
// GenICam description reader.

using XML_HANDLE = void*;
using XML_LOG_CALLBACK = void (*)(int level, const char* text);
using XML_READ_MEMORY = Status (*)(std::uint64_t address, std::uint16_t length, void* buffer);
using XML_WRITE_MEMORY = Status (*)(std::uint64_t address, std::uint16_t length, void* buffer);
using XML_FEATURE_PARAMETER = FeatureParameters;

struct XML_FEATURE_NODE {
    XML_FEATURE_NODE* next;
    std::uint32_t order;
    char name[128];
    std::uint8_t isFeature;
    std::uint8_t level;
};

VZ_EXPORT Status XML_Init(XML_HANDLE* xml, XML_LOG_CALLBACK log, std::uint32_t level,
                          const std::uint8_t* buffer, std::uint32_t size);
VZ_EXPORT Status XML_SetMemoryFunctions(XML_HANDLE xml, XML_READ_MEMORY read,
                                        XML_WRITE_MEMORY write);
VZ_EXPORT Status XML_Close(XML_HANDLE xml);
VZ_EXPORT Status XML_GetFeatureParameter(XML_HANDLE xml, const char* name,
                                         XML_FEATURE_PARAMETER* out);
VZ_EXPORT Status XML_GetFeatureList(XML_HANDLE xml, XML_FEATURE_NODE** head, std::uint32_t* depth);
VZ_EXPORT Status XML_GetFeatureInteger(XML_HANDLE xml, const char* name, std::int64_t* value);
VZ_EXPORT Status XML_SetFeatureInteger(XML_HANDLE xml, const char* name, std::int64_t value);
VZ_EXPORT Status XML_GetFeatureFloat(XML_HANDLE xml, const char* name, double* value);
VZ_EXPORT Status XML_SetFeatureFloat(XML_HANDLE xml, const char* name, double value);
VZ_EXPORT Status XML_GetFeatureString(XML_HANDLE xml, const char* name, char* value);
VZ_EXPORT Status XML_SetFeatureString(XML_HANDLE xml, const char* name, const char* value);
VZ_EXPORT Status XML_GetFeatureBoolean(XML_HANDLE xml, const char* name, std::int32_t* value);
VZ_EXPORT Status XML_SetFeatureBoolean(XML_HANDLE xml, const char* name, std::uint32_t value);
VZ_EXPORT Status XML_GetFeatureCommand(XML_HANDLE xml, const char* name, std::int32_t* done);
VZ_EXPORT Status XML_SetFeatureCommand(XML_HANDLE xml, const char* name, std::uint32_t value);
VZ_EXPORT Status XML_GetFeatureEnumeration(XML_HANDLE xml, const char* name, char* out,
                                           std::uint32_t size);
VZ_EXPORT Status XML_SetFeatureEnumeration(XML_HANDLE xml, const char* name, const char* text,
                                           std::uint32_t length);
VZ_EXPORT Status XML_GetFeatureEnumerationName(XML_HANDLE xml, const char* name,
                                               std::uint32_t index, char* out, std::uint32_t size);
VZ_EXPORT Status XML_GetFeatureInvalidator(XML_HANDLE xml, const char* name, std::uint32_t index,
                                           char* out, std::uint32_t size);
VZ_EXPORT Status XML_GetFeatureTooltip(XML_HANDLE xml, const char* name, char* out,
                                       std::uint32_t size);

} // namespace platform::gige::sphinx
