// The player's image stream: opened for the device in the player's role and destination, its
// pipeline started and stopped together with the display thread.
#pragma once

#include "tavrin/buffer_options.h"
#include "tavrin/persistent.h"
#include "tavrin/player_controller.h"
#include "tavrin/setup.h"
#include "vazi/logger.h"
#include "vazi/pipeline.h"
#include "vazi/stream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tavrin {

class DisplayThread;
class ImageSaving;

class Stream : public Persistent, public PvPipelineEventSink {
public:
    static Stream* Create(const PvDeviceInfo* info, IPlayerController* controller);

    ~Stream() override;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    PvResult Save(PvConfigurationWriter& writer) override;
    PvResult Load(PvConfigurationReader& reader) override;
    virtual PvResult Open(const Setup& setup, const PvDeviceInfo* info, std::uint16_t channel) = 0;
    virtual PvString GetAddress() = 0;
    // The device a restored but not yet opened stream receives from, as its project stored it;
    // empty when it names none.
    virtual PvString GetStoredAddress() = 0;

    PvResult Close();
    void Start(DisplayThread* display_thread, ImageSaving* image_saving,
               BufferOptions* buffer_options, PvGenParameterArray* device_parameters);
    void Stop();
    void ResetPipeline(std::uint32_t buffer_size);
    void ResetStatistics();
    bool IsOpen() const;
    bool IsStreaming() const;
    PvGenParameterArray* GetParameters();
    std::uint16_t GetChannel();
    // The channel a restored but not yet opened stream receives on, as its project stored it.
    std::uint16_t GetStoredChannel();
    PvStream* GetStream() { return stream_.get(); }
    PvPipeline* GetPipeline() { return pipeline_.get(); }
    bool IsPipelineReallocated() const { return pipeline_reallocated_; }

    void OnBufferTooSmall(PvPipeline* pipeline, bool* reallocate_all, bool* reset_stats) override;

protected:
    Stream(std::unique_ptr<PvStream> stream, IPlayerController* controller);

    PvLogger logger_{"Tavrin"};
    std::unique_ptr<PvStream> stream_;
    std::unique_ptr<PvPipeline> pipeline_;
    DisplayThread* display_thread_ = nullptr;
    ImageSaving* image_saving_ = nullptr;
    BufferOptions* buffer_options_ = nullptr;
    IPlayerController* controller_;
    std::atomic<bool> pipeline_reallocated_{false};
};

class StreamGEV : public Stream {
public:
    explicit StreamGEV(IPlayerController* controller);
    PvResult Open(const Setup& setup, const PvDeviceInfo* info, std::uint16_t channel) override;
    PvString GetAddress() override;
    PvString GetStoredAddress() override;
    PvResult OpenFromAddress(const Setup& setup, const PvString& device_ip,
                             const PvString& local_ip, std::uint16_t channel);
    PvString GetLocalIPAddress() const;
    std::uint16_t GetLocalPort() const;

protected:
    // The layer's two opens, one place for tests to watch.
    virtual PvResult OpenUnicast(const PvString& device_ip, std::uint16_t local_port,
                                 std::uint16_t channel, const PvString& local_ip);
    virtual PvResult OpenMulticast(const PvString& device_ip, const PvString& group,
                                   std::uint16_t port, std::uint16_t channel,
                                   const PvString& local_ip);

private:
    PvStreamGEV* gev() const { return static_cast<PvStreamGEV*>(stream_.get()); }
};

class StreamU3V : public Stream {
public:
    explicit StreamU3V(IPlayerController* controller);
    PvResult Open(const Setup& setup, const PvDeviceInfo* info, std::uint16_t channel) override;
    PvString GetAddress() override;
    PvString GetStoredAddress() override;
    PvResult Recover();

private:
    PvResult OpenDevice(const PvString& guid, std::uint16_t channel);

    std::string guid_;
    std::int32_t channel_ = 0;
};

} // namespace tavrin
