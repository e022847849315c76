// The player's connected camera: connection in the player's role, the layer's event sinks (link
// loss, GenICam events, acquisition state, parameter updates), acquisition through the state
// manager, image sources of multi-source transmitters, and the camera kept consistent when its
// Kroval or Tessoval compression is switched.
#pragma once

#include "tavrin/log_buffer.h"
#include "tavrin/mutex.h"
#include "tavrin/persistent.h"
#include "tavrin/player_controller.h"
#include "tavrin/setup.h"
#include "vazi/acquisition_state_manager.h"
#include "vazi/device.h"
#include "vazi/gen_state_stack.h"
#include "vazi/serial_port.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

class Stream;

struct SourceEntry {
    PvString name;
    std::int64_t value = 0;
    bool current = false;
};

class Device : public Persistent,
               public PvGenEventSink,
               public PvDeviceEventSink,
               public PvAcquisitionStateEventSink {
public:
    static Device* Create(const PvDeviceInfo* info, IPlayerController* controller,
                          LogBuffer* log_buffer);
    // The process-wide default device objects: the main window's default-parameter windows and
    // projects edit their communication parameters, and every new connection starts from them.
    static PvDeviceGEV& DefaultGevDevice();
    static PvDeviceU3V& DefaultU3vDevice();
    // The default device's communication parameters for that kind as project text, under the
    // name "Communication"; empty for other kinds.
    static PvString DefaultCommunicationText(PvDeviceType type);

    ~Device() override;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    PvResult Save(PvConfigurationWriter& writer) override;
    PvResult Load(PvConfigurationReader& reader) override;
    virtual bool IsUnconditionalStreaming();
    virtual PvResult Connect(IProgress* progress, const Setup& setup, const PvDeviceInfo* info,
                             std::uint16_t& channel, const PvString& communication) = 0;
    virtual PvResult ApplyStreamDestination(const Setup& setup, Stream* stream,
                                            std::uint16_t channel) = 0;
    virtual PvString GetAddress() = 0;

    void CompleteConnect(PvStream* stream);
    PvResult Disconnect();
    PvResult LoadCommunicationParameters(const PvString& text);

    bool IsConnected() const;
    PvDevice* GetDevice() { return device_.get(); }
    PvDeviceAdapter* GetAdapter() { return adapter_.get(); }
    PvGenParameterArray* GetParameters();
    PvGenParameterArray* GetCommunicationParameters();
    std::int32_t GetAcquisitionState();
    bool IsAcquisitionLocked() { return GetAcquisitionState() == 1; }
    void GetAcquisitionControls(bool controls[4]);
    void GetAcquisitionModes(std::vector<SourceEntry>& modes, bool& writable,
                             bool current_only = false);
    bool GetCurrentAcquisitionMode(SourceEntry& mode, bool& writable);
    const std::vector<SourceEntry>& GetSources();
    std::int64_t GetSource();
    std::int64_t GetSourceSelectorValue();
    std::uint16_t GetSourceStreamChannel();
    PvString GetDefaultXMLFilename();
    PvResult DumpGenICamXML(const PvString& file);

    PvResult StartAcquisition();
    PvResult StopAcquisitionIfApplicable();
    PvResult ForceStopAcquisition();
    PvResult SetAcquisitionMode(std::int64_t value);
    bool ChangeSource(std::int64_t value);
    void RecreateAcquisitionStateManager(PvStream* stream, std::uint32_t source);
    void ReleaseAcquisitionStateManager(bool lock);

    // Selects the player's source on a multi-source device for the stack's lifetime.
    void PushSource(PvGenStateStack& stack);

    void SetDeviceClass(std::int32_t device_class) { device_class_ = device_class; }
    std::int32_t GetDeviceClass() const { return device_class_; }
    void SetPlayer(IPlayer* player) { player_ = player; }
    bool IsLinkDisconnected() const { return link_disconnected_; }
    void ClearLinkDisconnected() { link_disconnected_ = false; }
    void ClearNotificationLatches();
    void ClearSourcesNotified() { sources_notified_ = false; }
    void ClearModeNotified() { mode_notified_ = false; }
    bool IsSerialSupported() const { return serial_supported_; }
    bool IsFrameGrabber() const { return frame_grabber_; }
    bool HasSourceSelector() const { return has_source_selector_; }

    // Sinks.
    void OnParameterUpdate(PvGenParameter* parameter) override { HandleParameterChange(parameter); }
    void HandleParameterChange(PvGenParameter* parameter);
    void OnLinkDisconnected(PvDevice* device) override;
    void OnLinkReconnected(PvDevice* device) override;
    void OnAcquisitionStateChanged(PvDevice* device, PvStream* stream, std::uint32_t source,
                                   PvAcquisitionState state) override;
    // The layer's messaging-channel events (on its event thread) go to OnGenICamEvent.
    void OnEventGenICam(PvDevice* device, std::uint16_t event_id, std::uint64_t channel,
                        std::uint64_t timestamp, PvGenParameterList* data) override;
    // A messaging-channel event with its data parameters (may be null).
    void OnGenICamEvent(std::uint16_t event_id, std::uint64_t channel, std::uint64_t timestamp,
                        const std::vector<PvGenParameter*>* data);
    // The event's log text (what OnGenICamEvent logs).
    static std::string FormatGenICamEvent(std::uint16_t event_id, std::uint64_t channel,
                                          std::uint64_t timestamp,
                                          const std::vector<PvGenParameter*>* data);

protected:
    Device(std::unique_ptr<PvDevice> device, IPlayerController* controller, LogBuffer* log_buffer);
    void DetectSourceSelector();
    void DetectFrameGrabber();
    void ReleaseSinks();
    void KeepCodecConsistent(const std::string& name, PvGenParameter* parameter, bool kroval);

    PvLogger logger_{"Tavrin"};
    std::unique_ptr<PvDevice> device_;
    std::unique_ptr<PvDeviceAdapter> adapter_;
    std::unique_ptr<PvAcquisitionStateManager> manager_;
    Mutex mutex_;
    std::int32_t device_class_ = 0;
    IPlayerController* controller_;
    LogBuffer* log_buffer_;
    std::atomic<bool> link_disconnected_{false};
    std::atomic<bool> mode_notified_{false};
    std::atomic<bool> sources_notified_{false};
    bool serial_supported_ = false;
    bool frame_grabber_ = false;
    std::vector<SourceEntry> sources_;
    bool has_source_selector_ = false;
    IPlayer* player_ = nullptr;
    bool sinks_registered_ = false;
};

// The layer's threads (link, events) call a device through its sinks: the most derived class lets
// go of them while the object is still whole, before any base destructor runs.
class DeviceGEV final : public Device {
public:
    DeviceGEV(IPlayerController* controller, LogBuffer* log_buffer);
    ~DeviceGEV() override { Disconnect(); }
    PvResult Connect(IProgress* progress, const Setup& setup, const PvDeviceInfo* info,
                     std::uint16_t& channel, const PvString& communication) override;
    PvResult ApplyStreamDestination(const Setup& setup, Stream* stream,
                                    std::uint16_t channel) override;
    PvString GetAddress() override;
    bool IsUnconditionalStreaming() override;

    PvString GetIPAddress();
    PvResult NegotiatePacketSize(IProgress* progress);
    PvResult SetStreamDestination(const PvString& ip, std::uint16_t port, std::uint16_t channel);
    PvResult ResetStreamDestination(std::uint16_t channel);

private:
    PvDeviceGEV* gev() { return static_cast<PvDeviceGEV*>(device_.get()); }
};

class DeviceU3V final : public Device {
public:
    DeviceU3V(IPlayerController* controller, LogBuffer* log_buffer);
    ~DeviceU3V() override { Disconnect(); }
    PvResult Connect(IProgress* progress, const Setup& setup, const PvDeviceInfo* info,
                     std::uint16_t& channel, const PvString& communication) override;
    PvResult ApplyStreamDestination(const Setup& setup, Stream* stream,
                                    std::uint16_t channel) override;
    PvString GetAddress() override;
};

} // namespace tavrin
