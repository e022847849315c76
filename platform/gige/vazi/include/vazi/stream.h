// Streams: the receiving side of a device's stream channel, with buffers queued into it and taken
// back filled, and stream parameters the layer keeps.
//
// Destinations: a GigE Vision stream opened on a device this process controls, with no local port
// chosen, receives through the core, which also points the device's stream channel at itself. Every
// other open receives through the layer's own GVSP receiver (vazi/gvsp.h): a chosen local port, a
// multicast group (joined on the local interface; several streams may join one group), or a device
// that another host controls (receive-only; that host sets the destination). The own receiver
// takes packets only from the device's address and never writes to the device: the controlling
// side sets the destination (PvDeviceGEV::SetStreamDestination with GetLocalIPAddress and
// GetLocalPort, or the group and port).
//
// Stream parameters: "RequestMissingPackets" (ask for lost packets again, where the device can
// resend), "RequestTimeout" (ms a missing packet is waited for before it is asked for again),
// "ResetOnIdle" (ms without packets after which an incomplete block is given up), and read-only
// statistics since opening or the last "Reset" command: "BlockCount" (complete blocks),
// "BlocksDropped" (incomplete blocks), "BlockIDsMissing" (blocks never seen, by their block IDs),
// "PipelineBlocksDropped" (blocks dropped for want of a queued buffer), "ErrorCount" (all of
// these), "LastError" (the result code of the latest error, by entry name: INCOMPLETE_BUFFER for
// an incomplete block, DATA_LOST for lost blocks), "AcquisitionRate" (blocks per second) and
// "Bandwidth" (bits per second), "Channel" (the device's stream channel), "DeviceIPAddress" (GigE
// Vision, the device's address as an integer, most significant byte first) and "DeviceGUID" (USB3
// Vision).
//
// One thread retrieves at a time; queueing, parameters and closing may come from others (a close
// waits for a retrieval in progress). The stream owns nothing of a buffer but its place in the
// queue: buffers belong to whoever allocated them and must outlive their queueing.
#pragma once

#include "vazi/gen_parameter.h"
#include "vazi/pixel_type.h"
#include "vazi/system.h"

#include <cstdint>
#include <functional>
#include <memory>

enum PvPayloadType {
    PvPayloadTypeUndefined = 0,
    PvPayloadTypeImage = 1,
    PvPayloadTypeRawData = 2,
};

class PvBuffer;
class PvPipeline;

// The image a buffer holds: its geometry and pixel type, over the buffer's memory, or over memory
// of the caller's while attached (a decoded image shown in place of the received one).
class VZ_EXPORT PvImage {
public:
    std::uint32_t GetWidth() const { return width_; }
    std::uint32_t GetHeight() const { return height_; }
    std::uint32_t GetOffsetX() const { return offset_x_; }
    std::uint32_t GetOffsetY() const { return offset_y_; }
    std::uint16_t GetPaddingX() const { return padding_x_; }
    std::uint16_t GetPaddingY() const { return padding_y_; }
    PvPixelType GetPixelType() const { return pixel_type_; }
    std::uint32_t GetBitsPerPixel() const { return PvGetPixelBitCount(pixel_type_); }
    // Bytes of one line with its padding, and of the whole image.
    std::uint32_t GetLineSize() const;
    std::uint32_t GetImageSize() const;
    // The attached memory, else the buffer's.
    std::uint8_t* GetDataPointer();
    const std::uint8_t* GetDataPointer() const;
    // What the image's memory holds: the attached size, else the buffer's acquired bytes (all of
    // its memory when nothing was acquired into it).
    std::uint32_t GetDataSize() const;

    // Makes the buffer's memory hold this image (reallocated when too small); not while the
    // buffer is queued.
    PvResult Alloc(std::uint32_t width, std::uint32_t height, PvPixelType type,
                   std::uint16_t padding_x = 0, std::uint16_t padding_y = 0);
    // Shows `data` as the image until Detach; the memory stays the caller's. A size of 0 takes
    // what the geometry needs.
    PvResult Attach(void* data, std::uint32_t width, std::uint32_t height, PvPixelType type,
                    std::uint16_t padding_x = 0, std::uint16_t padding_y = 0,
                    std::uint32_t data_size = 0);
    // Back to the buffer's memory and the geometry the stream delivered.
    void Detach();
    bool IsAttached() const { return attached_ != nullptr; }

    static PvString PixelTypeToString(PvPixelType type) { return PvPixelTypeName(type); }

private:
    friend class PvStream;
    friend class PvBuffer;
    struct Geometry {
        std::uint32_t width = 0, height = 0, offset_x = 0, offset_y = 0;
        std::uint16_t padding_x = 0, padding_y = 0;
        PvPixelType pixel_type = 0;
    };
    void set(const Geometry& g);

    PvBuffer* buffer_ = nullptr;
    std::uint32_t width_ = 0, height_ = 0, offset_x_ = 0, offset_y_ = 0;
    std::uint16_t padding_x_ = 0, padding_y_ = 0;
    PvPixelType pixel_type_ = 0;
    std::uint8_t* attached_ = nullptr;
    std::uint32_t attached_size_ = 0;
    Geometry delivered_; // kept while attached
};

class VZ_EXPORT PvBuffer {
public:
    explicit PvBuffer(PvPayloadType type = PvPayloadTypeImage);
    // A buffer the layer fills itself (conversions, files), with what a delivery would set.
    void SetAcquired(std::uint32_t size, PvResult operation = PvResult());
    ~PvBuffer();
    PvBuffer(const PvBuffer&) = delete;
    PvBuffer& operator=(const PvBuffer&) = delete;

    // Memory of `size` bytes, replacing what the buffer had; not while queued.
    PvResult Alloc(std::uint32_t size);
    void Free();
    // What `source` holds now, in this buffer's own memory: its image (the attached one while
    // attached) with its geometry, and the figures of its delivery (block ID, timestamp,
    // operation result, missing packets, ID). Memory is kept for the next copy when it is large
    // enough; not while queued.
    PvResult CopyFrom(const PvBuffer& source);

    std::uint8_t* GetDataPointer() { return data_.get(); }
    const std::uint8_t* GetDataPointer() const { return data_.get(); }
    std::uint32_t GetSize() const { return size_; }
    // What the last block filled in.
    std::uint32_t GetAcquiredSize() const { return acquired_; }
    std::uint64_t GetTimestamp() const { return timestamp_; }
    std::uint64_t GetBlockID() const { return block_id_; }
    PvPayloadType GetPayloadType() const { return payload_type_; }
    PvResult GetOperationResult() const { return operation_; }
    std::uint32_t GetMissingPacketCount() const { return missing_packets_; }
    PvImage* GetImage() { return &image_; }
    const PvImage* GetImage() const { return &image_; }
    // A value of the caller's, kept with the buffer.
    std::uint64_t GetID() const { return id_; }
    void SetID(std::uint64_t id) { id_ = id; }
    bool IsQueued() const { return queued_; }

private:
    friend class PvStream;
    friend class PvImage;
    friend class PvPipeline;
    void drop_handle();

    std::unique_ptr<std::uint8_t[]> data_;
    std::uint32_t size_ = 0, acquired_ = 0, missing_packets_ = 0;
    std::uint64_t timestamp_ = 0, block_id_ = 0, id_ = 0;
    PvPayloadType payload_type_;
    PvResult operation_;
    PvImage image_;
    bool queued_ = false;
    void* handle_ = nullptr; // the core's buffer while the core holds or has handed it out
    // While queued: the buffer queued after it, in the stream's list of its queued buffers, so
    // that queueing and retrieving a buffer neither allocate nor search.
    PvBuffer* queued_next_ = nullptr;
    // The pipeline that handed the buffer out, until it is released there.
    const PvPipeline* handed_out_by_ = nullptr;
};

class VZ_EXPORT PvStream {
public:
    static PvStream* CreateAndOpen(const PvDeviceInfo* info, PvResult* result);
    // The same by the device's IP address (GigE Vision) or identifier (USB3 Vision).
    static PvStream* CreateAndOpen(const PvString& address, PvResult* result);
    static void Free(PvStream* stream);

    virtual ~PvStream();
    PvStream(const PvStream&) = delete;
    PvStream& operator=(const PvStream&) = delete;

    virtual PvResult Open(const PvDeviceInfo* info) = 0;
    PvResult Close();
    bool IsOpen() const;
    PvDeviceType GetType() const;

    PvGenParameterArray* GetParameters();

    PvResult QueueBuffer(PvBuffer* buffer);
    // The next filled buffer and how its block went (OK, INCOMPLETE_BUFFER, BUFFER_TOO_SMALL).
    // The call itself fails with TIMEOUT when none came in time and NOT_CONNECTED when the
    // stream is closed or its device's link is down.
    PvResult RetrieveBuffer(PvBuffer** buffer, PvResult* operation_result,
                            std::uint32_t timeout_ms = 0xFFFFFFFF);
    // Takes every queued buffer back unfilled (its operation result ABORTED). On a stream whose
    // device is lost it also ends the reception: the stream stays open, receiving nothing (its
    // retrievals and queued buffers fail with NOT_CONNECTED), until it is closed.
    PvResult AbortQueuedBuffers();
    std::uint32_t GetQueuedBufferCount() const;

    struct Impl;
    Impl& impl() { return *impl_; }

protected:
    explicit PvStream(PvDeviceType type);
    PvResult open_over(const std::string& key, std::uint16_t channel = 0);
    PvResult open_own(std::uint32_t device_ip, std::uint32_t local_ip, std::uint32_t group,
                      std::uint16_t port, std::uint16_t channel);
    void log_receive_path(const std::string& device) const;
    std::unique_ptr<Impl> impl_;

private:
    // A pipeline's own retrievals: they also end (TIMEOUT) once `give_up` holds, which they ask
    // again at each wake_retrieval(), so that a waiting display thread needs no polling.
    friend class PvPipeline;
    PvResult retrieve(PvBuffer** buffer, PvResult* operation_result, std::uint32_t timeout_ms,
                      const std::function<bool()>& give_up);
    void wake_retrieval();
};

class VZ_EXPORT PvStreamGEV : public PvStream {
public:
    PvStreamGEV();
    ~PvStreamGEV() override;
    PvResult Open(const PvDeviceInfo* info) override;
    // Channel `channel` of the device at `ip`, received on `local_port` (0: one the system picks)
    // of `local_ip` (empty: the interface toward the device). `buffer_capacity` is accepted for
    // compatibility: packets go straight into the queued buffers, so no packet queue is sized.
    PvResult Open(const PvString& ip, std::uint16_t local_port = 0, std::uint16_t channel = 0,
                  const PvString& local_ip = PvString(), std::uint32_t buffer_capacity = 64);
    // Reception from the multicast group `multicast_ip`:`data_port`, where the controlling host has
    // pointed the device's channel.
    PvResult Open(const PvString& ip, const PvString& multicast_ip, std::uint16_t data_port,
                  std::uint16_t channel = 0, const PvString& local_ip = PvString(),
                  std::uint32_t buffer_capacity = 64);

    PvString GetLocalIPAddress() const;
    std::uint16_t GetLocalPort() const;
    std::uint16_t GetChannel() const;
    // How packets reach the stream: "packet ring" (a packet socket's memory shared with the
    // kernel, no system call per packet; taken wherever the process may open packet sockets, see
    // PvNetworkAdapter::IsDoziveDriverInstalled), "socket" (reads of the stream's UDP socket), ""
    // when the stream is closed. Opening also logs it (logger "PvStream").
    PvString GetReceivePath() const;
    // The core makes packets into blocks as they arrive, so no packets wait outside the
    // buffers: nothing to drop.
    PvResult FlushPacketQueue();
};

class VZ_EXPORT PvStreamU3V : public PvStream {
public:
    PvStreamU3V();
    ~PvStreamU3V() override;
    PvResult Open(const PvDeviceInfo* info) override;
    PvResult Open(const PvString& id);
    // Channel `channel` of the device `id`; the three sizes (buffers of the transfer, bytes of one
    // transfer, transfers in flight) are accepted for compatibility: the core sizes its own
    // transfers. The core opens the device's first stream: another channel is NOT_SUPPORTED.
    PvResult Open(const PvString& id, std::uint16_t channel, std::uint32_t buffer_count,
                  std::uint32_t transfer_size, std::uint32_t transfers);
};

// Texts of a stream's state for a status line: its statistics, its errors and its warnings.
class VZ_EXPORT PvStreamInfo {
public:
    explicit PvStreamInfo(PvStream* stream) : stream_(stream) {}
    // "<n> images   <rate> FPS (acquisition)   <rate> FPS (display)   <rate> Mbps", with the
    // display rate given.
    PvString GetStatistics(double display_fps) const;
    // "Errors: <n>   Incomplete: <n>   Missing: <n>   Last: <code name>".
    PvString GetErrors() const;
    // What needs attention: buffers reallocated for larger blocks, blocks dropped for want of a
    // free buffer; empty when nothing does.
    PvString GetWarnings(bool pipeline_reallocated) const;

private:
    PvStream* stream_;
};
