/* vzcCameraLib: flat library for GigE Vision and USB3 Vision cameras. Every camera operation
 * returns a 32-bit result code (0 on success) that vzGetErrorString turns into a name and a
 * text. The caller owns the discovery record and one connection record per camera.
 *
 * Threads: the result-text, pixel-conversion, debayering and image-file calls run on several
 * threads at once. The camera calls (discovery, force-IP, connection, features, streaming,
 * configuration files) must not overlap one another: the library guards its own tables, but the
 * transport below it makes no promise for several threads. Ownership: the discovery record's
 * entries belong to the library until vzFreeDiscovery; a connection record's feature list and
 * information until vzDisconnect; images and texts are copied into the caller's buffers, and
 * the caller owns every buffer it passes (a ring buffer until the stream is closed).
 *
 * A GigE Vision camera is lost once it has answered nothing, to any request (the library's own
 * heartbeat reads included), for its heartbeat time-out (vzSetHeartbeatRate; the camera's own
 * until set, 3000 ms by default), or when it answers that this host no longer holds its control;
 * the message callback hears of it once, at that moment. A shorter silence passes unseen: a call
 * whose request went unanswered answers its time-out (0xC008 in its group), and the retrying
 * feature calls ask again every 200 ms until the camera answers or is lost. From the loss on every
 * call that needs the camera fails at once with the status 0xC00E until the camera is connected
 * again: in the call's own group (the call waiting at the loss included), or in 0x80780000
 * ("Heartbeat timeout") for a call that returns the transport's status bare (vzFindMaxPacketSize
 * among them), also after vzGetChannelParameter or vzSetChannelParameter closed the transport's
 * camera; vzDisconnect closes the connection here and answers 0x8067C00E, after telling the
 * camera once that it lets go of its control (waiting 50 ms at most for its answer), so that a
 * camera back by then is free for the next connect. A camera that died before anything noticed
 * is let go in the same time: a closing request it does not answer within 400 ms is not repeated.
 * A connect refused because another application controls the camera answers 0x80618006 and tells
 * the message callback so (level 1), with that application's address where the camera gives it.
 * A record that a failed operation disconnected (vzGrab,
 * vzSetPacketResend, a USB3 Vision start or stop) answers 0x80100000 ("Camera not connected") to
 * every call, vzDisconnect included, until it is connected again. */
#ifndef VZCCAMERALIB_H
#define VZCCAMERALIB_H

#include <stdint.h>
#include <stdio.h>

#include "platform/export.h"
#include "platform/symbol_version.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VZ_PROTOCOL_GEV 1u
#define VZ_PROTOCOL_U3V 2u
#define VZ_DISCOVERY_MAX 40

typedef struct vzgev_info_t {
    char model[64];
    char version[64];
    char manufacturer[64];
    char serial[16];
    char userName[16];
    uint8_t unavailable;
    char mac[20];
    char ip[20];
    char subnetMask[20];
    char gateway[20];
    char hostIp[20];
    char hostMask[20];
    char interfaceName[260];
    char adapterDescription[256];
    char adapterMac[64];
} vzgev_info_t;

/* A USB3 Vision device table entry plus one byte; the identifier text begins at offset 8 and
 * the byte at offset 470 is non-zero when the device cannot be connected. */
typedef struct vzu3v_info_t {
    uint16_t vendorId;
    uint16_t productId;
    uint8_t reserved0[4];
    char deviceId[128];
    char vendor[64];
    char model[64];
    char serial[64];
    char version[64];
    char userName[64];
    uint8_t reserved1[14];
    uint8_t unavailable;
    uint8_t reserved2;
} vzu3v_info_t;

typedef struct vzcamera_info_t {
    uint32_t protocol;
    vzgev_info_t* gev;
    vzu3v_info_t* u3v;
} vzcamera_info_t;

typedef struct vzdiscovery_t {
    vzcamera_info_t cameras[VZ_DISCOVERY_MAX];
    uint8_t gevCount;
    uint8_t u3vCount;
} vzdiscovery_t;

typedef struct vzfeature_node_t {
    struct vzfeature_node_t* next;
    char name[128];
    uint8_t isFeature;
    uint8_t level;
    uint8_t visibility;
} vzfeature_node_t;

typedef int (*vzmessage_callback_t)(int32_t code, const char* text);

typedef struct vzcamera_t {
    uint8_t slot;
    uint8_t reserved[7];
    uint32_t protocol;
    vzgev_info_t* gevInfo;
    vzu3v_info_t* u3vInfo;
    vzfeature_node_t* features;
    uint32_t featureCount;
    uint8_t connected;
    vzmessage_callback_t messageCallback;
} vzcamera_t;

typedef struct vz_feature_parameters_t {
    uint8_t type;
    int64_t intMin, intMax;
    uint32_t onValue, offValue;
    uint16_t access;
    uint16_t representation;
    uint32_t increment;
    uint32_t commandValue;
    uint32_t length;
    uint8_t enumCount;
    uint8_t visibility;
    double floatMin, floatMax, floatIncrement;
    uint8_t implemented, available, locked;
    uint8_t isSigned;
    uint64_t address;
    uint8_t displayNotation;
    uint8_t displayPrecision;
    uint8_t invalidatorCount;
    uint64_t extra;
} vz_feature_parameters_t;

typedef struct vzimage_t {
    uint64_t frameId;
    uint64_t timestamp;
    uint32_t pixelType;
    uint32_t width, height, offsetX, offsetY;
    uint16_t paddingX, paddingY;
    uint32_t missingPackets;
    uint8_t* data;
} vzimage_t;

/* Stream channel settings, handed to and from the GigE Vision transport unchanged. */
typedef struct vzcamera_channel_t {
    uint32_t packetSize;
    uint32_t interPacketDelay;
    uint32_t packetResend;
    uint32_t frameRetentionMs;
    uint32_t packetTimeoutMs;
    uint32_t socketBufferSize;
} vzcamera_channel_t;

typedef struct vzconnect_params_t {
    char ip[128];
    char mac[128];
    char deviceid[128];
    char sn[128];
    char file[128];
} vzconnect_params_t;

typedef enum vzPixelType {
    vzPixelMono8 = 0x01080001,
    vzPixelMono10 = 0x01100003,
    vzPixelMono10p = 0x010A0046,
    vzPixelMono10Packed = 0x010C0004,
    vzPixelMono12 = 0x01100005,
    vzPixelMono12p = 0x010C0047,
    vzPixelMono12Packed = 0x010C0006,
    vzPixelMono16 = 0x01100007,
    vzPixelBayerGB8 = 0x0108000A,
    vzPixelBayerGB10 = 0x0110000E,
    vzPixelBayerGB10Packed = 0x010C0028,
    vzPixelBayerGB12 = 0x01100012,
    vzPixelBayerGB12Packed = 0x010C002C,
    vzPixelBayerRG8 = 0x01080009,
    vzPixelBayerRG10 = 0x0110000D,
    vzPixelBayerRG10Packed = 0x010C0027,
    vzPixelBayerRG12 = 0x01100011,
    vzPixelBayerRG12Packed = 0x010C002B,
    vzPixelRGB8 = 0x02180014,
    vzPixelRGB10 = 0x02300018,
    vzPixelRGB12 = 0x0230001A,
    vzPixelUnknown = (int)0x99999999
} vzPixelType;

/* Discovery, force-IP and connection. vzDiscovery gives 0x8060800D when it listed what fitted
 * but more devices answered than the record holds, or a serial did not fit its field (such a
 * serial is still matched whole by "sn,"). */
VZ_C_API uint32_t vzDiscovery(vzdiscovery_t* discovery, uint32_t flag);
VZ_C_API uint32_t vzFreeDiscovery(vzdiscovery_t* discovery);
VZ_C_API uint32_t vzForceIP(const char* mac, const char* ip, const char* mask, const char* gateway);
VZ_C_API uint32_t vzConnect(vzcamera_info_t entry, vzcamera_t* camera);
VZ_C_API uint32_t vzConnectWithParams(vzdiscovery_t* discovery, vzcamera_t* camera,
                                      vzconnect_params_t* params);
VZ_C_API uint32_t vzConnectWithParamsString(vzdiscovery_t* discovery, vzcamera_t* camera,
                                            char* text);
VZ_C_API uint32_t vzDisconnect(vzcamera_t* camera);

/* Transport settings. */
VZ_C_API uint32_t vzInitFilterDriver(vzcamera_t* camera);
VZ_C_API uint32_t vzOpenStreamChannel(vzcamera_t* camera);
VZ_C_API uint32_t vzCloseStreamChannel(vzcamera_t* camera);
VZ_C_API uint32_t vzSetHeartbeatRate(vzcamera_t* camera, uint32_t value);
VZ_C_API uint32_t vzGetHeartbeatRate(vzcamera_t* camera, uint32_t* value);
VZ_C_API uint32_t vzSetPacketResend(vzcamera_t* camera, uint32_t value);
VZ_C_API uint32_t vzFindMaxPacketSize(vzcamera_t* camera, uint16_t a, uint16_t b, uint16_t c);
VZ_C_API uint32_t vzGetChannelParameter(vzcamera_t* camera, vzcamera_channel_t* out);
VZ_C_API uint32_t vzSetChannelParameter(vzcamera_t* camera, const vzcamera_channel_t* in);
VZ_C_API uint32_t vzGetFPS(vzcamera_t* camera, double* fps);

/* Acquisition. */
VZ_C_API uint32_t vzGrab(vzcamera_t* camera, uint32_t value);
VZ_C_API uint32_t vzFreeze(vzcamera_t* camera);
VZ_C_API uint32_t vzGetImageBuffer(vzcamera_t* camera, vzimage_t* image);
VZ_C_API uint32_t vzSetRingBuffer(vzcamera_t* camera, uint32_t count, uint8_t** buffers);
VZ_C_API uint32_t vzGetImageRingBuffer(vzcamera_t* camera, vzimage_t* image, uint8_t* index,
                                       uint8_t** buffers);
VZ_C_API uint32_t vzQueueRingBuffer(vzcamera_t* camera, uint32_t value);
VZ_C_API uint32_t vzReleaseRingBuffer(vzcamera_t* camera);

/* Features. */
VZ_C_API uint32_t vzGetFeatureList(vzcamera_t* camera);
VZ_C_API uint32_t vzGetFeatureParams(vzcamera_t* camera, const char* name,
                                     vz_feature_parameters_t* out);
VZ_C_API uint32_t vzGetFeatureTooltip(vzcamera_t* camera, const char* name, char* buffer,
                                      uint32_t size);
VZ_C_API uint32_t vzGetFeatureInvalidator(vzcamera_t* camera, const char* name, uint8_t index,
                                          char* out);
VZ_C_API uint32_t vzGetCameraFeatureInt(vzcamera_t* camera, const char* name, int64_t* out);
VZ_C_API uint32_t vzGetCameraFeatureFloat(vzcamera_t* camera, const char* name, double* out);
/* out holds at least the feature's length (vzGetFeatureParams) plus a terminator. */
VZ_C_API uint32_t vzGetCameraFeatureString(vzcamera_t* camera, const char* name, char* out);
VZ_C_API uint32_t vzGetCameraFeatureBool(vzcamera_t* camera, const char* name, int32_t* out);
VZ_C_API uint32_t vzGetCameraFeatureEnum(vzcamera_t* camera, const char* name, char* out);
VZ_C_API uint32_t vzGetCameraFeatureCommand(vzcamera_t* camera, const char* name, int32_t* out);
VZ_C_API uint32_t vzGetCameraFeatureEnumName(vzcamera_t* camera, const char* name, uint8_t index,
                                             char* out);
VZ_C_API uint32_t vzSetCameraFeatureInt(vzcamera_t* camera, const char* name, int64_t value);
VZ_C_API uint32_t vzSetCameraFeatureFloat(vzcamera_t* camera, const char* name, double value);
VZ_C_API uint32_t vzSetCameraFeatureBool(vzcamera_t* camera, const char* name, uint32_t value);
VZ_C_API uint32_t vzSetCameraFeatureCommand(vzcamera_t* camera, const char* name, uint32_t value);
VZ_C_API uint32_t vzSetCameraFeatureString(vzcamera_t* camera, const char* name, const char* text);
VZ_C_API uint32_t vzSetCameraFeatureEnum(vzcamera_t* camera, const char* name, const char* text);

/* Files. Every file is written whole through a temporary file beside it and renamed over the
 * target, so that a failed save leaves the earlier file as it was; a folder, FIFO or read-only
 * file in its place is not replaced. A symbolic link stays and the file it leads to is saved; a
 * file with several hard links is written in place, so all its names keep it. Files are read
 * only when they are regular files: a FIFO or a folder is refused at once. After a failed file
 * call errno holds the system's reason. vzGetXMLFile and vzSaveCurrentConfigToFile answer a file
 * that cannot be made or written with OPEN_FILE_FAILED, the image savers one whose bytes cannot
 * be stored with SAVE_IMAGE_TO_FILE. */
VZ_C_API uint32_t vzGetXMLFile(vzcamera_t* camera, const char* path);
VZ_C_API uint32_t vzLoadConfigFromFile(vzcamera_t* camera, const char* path);
VZ_C_API uint32_t vzSaveCurrentConfigToFile(vzcamera_t* camera, const char* path);

/* Result texts: name holds at least 43 bytes, text at least 120. */
VZ_C_API uint32_t vzGetErrorString(uint32_t code, char* name, char* text);

/* Pixels and image files. */
VZ_C_API float vzGetPixelSizeBytes(uint32_t pixelType);
VZ_C_API uint32_t vzUnpackMono10Packed(const uint8_t* src, uint16_t* dst, uint32_t width,
                                       uint32_t height, uint32_t count);
VZ_C_API uint32_t vzUnpackMono10p(const uint8_t* src, uint16_t* dst, uint32_t width,
                                  uint32_t height, uint32_t count);
VZ_C_API uint32_t vzUnpackMono12Packed(const uint8_t* src, uint16_t* dst, uint32_t width,
                                       uint32_t height, uint32_t count);
VZ_C_API uint32_t vzUnpackMono12p(const uint8_t* src, uint16_t* dst, uint32_t width,
                                  uint32_t height, uint32_t count);
VZ_C_API uint32_t vzPackMono10Unpacked(const uint16_t* src, uint8_t* dst, uint32_t count);
VZ_C_API uint32_t vzPackMono10Unpacked2(const uint8_t* src, uint8_t* dst, uint32_t count);
VZ_C_API uint32_t vzPackMono12Unpacked(const uint16_t* src, uint8_t* dst, uint32_t count);
VZ_C_API uint32_t vzMono10ToMono8(const uint16_t* src, uint8_t* dst, uint32_t count);
VZ_C_API uint32_t vzMono12ToMono8(const uint16_t* src, uint8_t* dst, uint32_t count);
VZ_C_API uint32_t vzMono16ToMono8(const uint16_t* src, uint8_t* dst, uint32_t count);
VZ_C_API uint32_t vzMono12ToMono10(const uint16_t* src, uint16_t* dst, uint32_t count);
VZ_C_API uint32_t vzMono16ToMono10(const uint16_t* src, uint16_t* dst, uint32_t count);
VZ_C_API uint32_t vzMono16ToMono12(const uint16_t* src, uint16_t* dst, uint32_t count);
VZ_C_API uint32_t vzRGB8ToMono8(const uint8_t* src, uint8_t* dst, uint32_t count);
VZ_C_API uint32_t vzRGB16ToMono16(const uint16_t* src, uint16_t* dst, uint32_t count);
VZ_C_API uint32_t vzDebayerBilinear8(const uint8_t* src, uint8_t* dst, uint32_t width,
                                     uint32_t height, uint32_t bayerType);
VZ_C_API uint32_t vzDebayerNearestNeighbor8(const uint8_t* src, uint8_t* dst, uint32_t width,
                                            uint32_t height, uint32_t bayerType);
VZ_C_API uint32_t vzDebayerBilinear10(const uint16_t* src, void* dst, uint32_t width,
                                      uint32_t height, uint32_t bayerType, uint32_t outType);
VZ_C_API uint32_t vzDebayerNearestNeighbor10(const uint16_t* src, void* dst, uint32_t width,
                                             uint32_t height, uint32_t bayerType, uint32_t outType);
VZ_C_API uint32_t vzSaveToBmp(const char* path, uint32_t width, uint32_t height,
                              uint8_t bitsPerPixel, const uint8_t* data);
VZ_C_API uint32_t vzSaveToPNG(const char* path, uint32_t width, uint32_t height, uint8_t bitDepth,
                              uint8_t colourType, const uint8_t* data);
VZ_C_API uint32_t vzSaveToBinary(const uint8_t* data, uint32_t pixelType, uint32_t size,
                                 const char* path);
VZ_C_API uint32_t vzLoadFromBinary(uint8_t* data, uint32_t pixelType, uint32_t size,
                                   const char* path);
VZ_C_API uint32_t vzGetPixelUnpackMono10(const uint8_t* data, uint32_t y, uint32_t ignored,
                                         uint32_t size, uint32_t x, uint32_t width, uint16_t* out);
VZ_C_API uint32_t vzSetPixelPackMono10(uint8_t* data, uint32_t y, uint32_t ignored, uint32_t size,
                                       uint32_t x, uint32_t width, uint16_t a, uint16_t b);

/* The debug file "debug.txt" in the user's state folder ($XDG_STATE_HOME/vz, else
 * ~/.local/state/vz, made owner-only when missing), emptied and opened for writing, readable by
 * its owner only and never opened through a symbolic link. A second initDebugFile gives the same
 * file; NULL when neither variable names a folder or the file cannot be opened.
 * closeDebugFile closes it: fclose's result, EOF when none is open. */
VZ_C_API FILE* initDebugFile(void);
VZ_C_API int closeDebugFile(void);

#ifdef __cplusplus
}
#endif

/* Each call goes to this library's definition, also in a program that links another library
 * defining the same name (vzcam's vzGetErrorString). */
#if !defined(VZ_BUILDING_VZCCAMERALIB)
VZ_SYMBOL_VERSION(closeDebugFile, VZC_1);
VZ_SYMBOL_VERSION(initDebugFile, VZC_1);
VZ_SYMBOL_VERSION(vzCloseStreamChannel, VZC_1);
VZ_SYMBOL_VERSION(vzConnect, VZC_1);
VZ_SYMBOL_VERSION(vzConnectWithParams, VZC_1);
VZ_SYMBOL_VERSION(vzConnectWithParamsString, VZC_1);
VZ_SYMBOL_VERSION(vzDebayerBilinear10, VZC_1);
VZ_SYMBOL_VERSION(vzDebayerBilinear8, VZC_1);
VZ_SYMBOL_VERSION(vzDebayerNearestNeighbor10, VZC_1);
VZ_SYMBOL_VERSION(vzDebayerNearestNeighbor8, VZC_1);
VZ_SYMBOL_VERSION(vzDisconnect, VZC_1);
VZ_SYMBOL_VERSION(vzDiscovery, VZC_1);
VZ_SYMBOL_VERSION(vzFindMaxPacketSize, VZC_1);
VZ_SYMBOL_VERSION(vzForceIP, VZC_1);
VZ_SYMBOL_VERSION(vzFreeDiscovery, VZC_1);
VZ_SYMBOL_VERSION(vzFreeze, VZC_1);
VZ_SYMBOL_VERSION(vzGetCameraFeatureBool, VZC_1);
VZ_SYMBOL_VERSION(vzGetCameraFeatureCommand, VZC_1);
VZ_SYMBOL_VERSION(vzGetCameraFeatureEnum, VZC_1);
VZ_SYMBOL_VERSION(vzGetCameraFeatureEnumName, VZC_1);
VZ_SYMBOL_VERSION(vzGetCameraFeatureFloat, VZC_1);
VZ_SYMBOL_VERSION(vzGetCameraFeatureInt, VZC_1);
VZ_SYMBOL_VERSION(vzGetCameraFeatureString, VZC_1);
VZ_SYMBOL_VERSION(vzGetChannelParameter, VZC_1);
VZ_SYMBOL_VERSION(vzGetErrorString, VZC_1);
VZ_SYMBOL_VERSION(vzGetFPS, VZC_1);
VZ_SYMBOL_VERSION(vzGetFeatureInvalidator, VZC_1);
VZ_SYMBOL_VERSION(vzGetFeatureList, VZC_1);
VZ_SYMBOL_VERSION(vzGetFeatureParams, VZC_1);
VZ_SYMBOL_VERSION(vzGetFeatureTooltip, VZC_1);
VZ_SYMBOL_VERSION(vzGetHeartbeatRate, VZC_1);
VZ_SYMBOL_VERSION(vzGetImageBuffer, VZC_1);
VZ_SYMBOL_VERSION(vzGetImageRingBuffer, VZC_1);
VZ_SYMBOL_VERSION(vzGetPixelSizeBytes, VZC_1);
VZ_SYMBOL_VERSION(vzGetPixelUnpackMono10, VZC_1);
VZ_SYMBOL_VERSION(vzGetXMLFile, VZC_1);
VZ_SYMBOL_VERSION(vzGrab, VZC_1);
VZ_SYMBOL_VERSION(vzInitFilterDriver, VZC_1);
VZ_SYMBOL_VERSION(vzLoadConfigFromFile, VZC_1);
VZ_SYMBOL_VERSION(vzLoadFromBinary, VZC_1);
VZ_SYMBOL_VERSION(vzMono10ToMono8, VZC_1);
VZ_SYMBOL_VERSION(vzMono12ToMono10, VZC_1);
VZ_SYMBOL_VERSION(vzMono12ToMono8, VZC_1);
VZ_SYMBOL_VERSION(vzMono16ToMono10, VZC_1);
VZ_SYMBOL_VERSION(vzMono16ToMono12, VZC_1);
VZ_SYMBOL_VERSION(vzMono16ToMono8, VZC_1);
VZ_SYMBOL_VERSION(vzOpenStreamChannel, VZC_1);
VZ_SYMBOL_VERSION(vzPackMono10Unpacked, VZC_1);
VZ_SYMBOL_VERSION(vzPackMono10Unpacked2, VZC_1);
VZ_SYMBOL_VERSION(vzPackMono12Unpacked, VZC_1);
VZ_SYMBOL_VERSION(vzQueueRingBuffer, VZC_1);
VZ_SYMBOL_VERSION(vzRGB16ToMono16, VZC_1);
VZ_SYMBOL_VERSION(vzRGB8ToMono8, VZC_1);
VZ_SYMBOL_VERSION(vzReleaseRingBuffer, VZC_1);
VZ_SYMBOL_VERSION(vzSaveCurrentConfigToFile, VZC_1);
VZ_SYMBOL_VERSION(vzSaveToBinary, VZC_1);
VZ_SYMBOL_VERSION(vzSaveToBmp, VZC_1);
VZ_SYMBOL_VERSION(vzSaveToPNG, VZC_1);
VZ_SYMBOL_VERSION(vzSetCameraFeatureBool, VZC_1);
VZ_SYMBOL_VERSION(vzSetCameraFeatureCommand, VZC_1);
VZ_SYMBOL_VERSION(vzSetCameraFeatureEnum, VZC_1);
VZ_SYMBOL_VERSION(vzSetCameraFeatureFloat, VZC_1);
VZ_SYMBOL_VERSION(vzSetCameraFeatureInt, VZC_1);
VZ_SYMBOL_VERSION(vzSetCameraFeatureString, VZC_1);
VZ_SYMBOL_VERSION(vzSetChannelParameter, VZC_1);
VZ_SYMBOL_VERSION(vzSetHeartbeatRate, VZC_1);
VZ_SYMBOL_VERSION(vzSetPacketResend, VZC_1);
VZ_SYMBOL_VERSION(vzSetPixelPackMono10, VZC_1);
VZ_SYMBOL_VERSION(vzSetRingBuffer, VZC_1);
VZ_SYMBOL_VERSION(vzUnpackMono10Packed, VZC_1);
VZ_SYMBOL_VERSION(vzUnpackMono10p, VZC_1);
VZ_SYMBOL_VERSION(vzUnpackMono12Packed, VZC_1);
VZ_SYMBOL_VERSION(vzUnpackMono12p, VZC_1);
#endif

#endif
