// Devices: a GigE Vision or USB3 Vision camera under this host's control, with its GenICam
// features, the link settings the layer keeps for it, and link-loss notifications.
//
// Link loss and recovery: when the core reports that control of the device was lost, the device
// counts as disconnected and every registered sink's OnLinkDisconnected runs on the device's own
// link thread. With the communication parameter "LinkRecoveryEnabled" set, that thread then tries
// up to "LinkRecoveryAttempts" times, "LinkRecoveryInterval" ms apart, to open the device again
// by its identity (its address, checked against its MAC address, else found anew by MAC); on
// success the device is connected again and OnLinkReconnected runs. Streams opened over the device
// must be closed in OnLinkDisconnected: an open stream keeps the old connection, and with it
// control of the device. Parameter objects stay valid throughout; while the link is down their
// operations fail with NOT_CONNECTED.
//
// Communication parameters, kept by the layer: "DefaultHeartbeatTimeout" (ms; written to the
// device's "GevHeartbeatTimeout" at connection), "HeartbeatInterval" and "AnswerTimeout" (ms;
// kept for the link's owner, the core's control channel has its own heartbeat and answer timing),
// "CommandRetryCount", "LinkRecoveryEnabled" (default off), "LinkRecoveryAttempts" (10),
// "LinkRecoveryInterval" (1000 ms), "AutoNegotiation" and "DefaultPacketSize" (kept for the
// owner's packet-size choice), and read-only "IPAddress" (the device's address as an integer,
// kept after a loss) and "DeviceGUID" (USB3 Vision). A device that was never connected has them
// too: configuration files store and restore them (see vazi/configuration.h).
//
// A device object is used by one thread at a time, apart from its parameters; sinks run on the
// link thread. Create devices with CreateAndConnect and give them back with Free.
#pragma once

#include "vazi/gen_parameter.h"
#include "vazi/system.h"

#include <cstdint>
#include <memory>

class PvDevice;

// The data of a device event as parameters.
using PvGenParameterList = PvGenParameterArray;

// Events: a GigE Vision device's EVENT and EVENTDATA commands reach every registered sink on the
// device's event thread, each as OnEvent and then as OnEventGenICam. The data list holds
// "EventID", "EventChannel", "EventBlockID", "EventTimestamp", "EventDataLength" and the register
// "EventData" (the data bytes); events without data have none.
class VZ_EXPORT PvDeviceEventSink {
public:
    virtual ~PvDeviceEventSink();
    virtual void OnLinkDisconnected(PvDevice* device);
    virtual void OnLinkReconnected(PvDevice* device);
    virtual void OnEvent(PvDevice* device, std::uint16_t event_id, std::uint16_t channel,
                         std::uint64_t block_id, std::uint64_t timestamp, const void* data,
                         std::uint32_t data_length);
    virtual void OnEventGenICam(PvDevice* device, std::uint16_t event_id, std::uint64_t channel,
                                std::uint64_t timestamp, PvGenParameterList* data);
};

class VZ_EXPORT PvDevice {
public:
    // A device of the information's kind, connected; null with the reason in `result`.
    static PvDevice* CreateAndConnect(const PvDeviceInfo* info, PvResult* result);
    // The same for a connection ID, MAC address or IP address.
    static PvDevice* CreateAndConnect(const PvString& connection_id, PvResult* result);
    static void Free(PvDevice* device);

    virtual ~PvDevice();
    PvDevice(const PvDevice&) = delete;
    PvDevice& operator=(const PvDevice&) = delete;

    // Connects to the device; on a device already connected to it, nothing happens (OK), to
    // another device ALREADY_CONNECTED.
    virtual PvResult Connect(const PvDeviceInfo* info) = 0;
    PvResult Connect(const PvString& connection_id);
    // Gives control back and stops link recovery.
    PvResult Disconnect();
    bool IsConnected() const;
    PvDeviceType GetType() const;

    PvGenParameterArray* GetParameters();
    PvGenParameterArray* GetCommunicationParameters();

    PvResult RegisterEventSink(PvDeviceEventSink* sink);
    // Waits until a notification running on the link thread has finished with the sink.
    PvResult UnregisterEventSink(PvDeviceEventSink* sink);

    // The device's "PayloadSize", 0 when it cannot be read.
    std::int64_t GetPayloadSize();
    // Saves the device's GenICam description to a file: for a GigE Vision device the bytes its
    // first URL register points to, as stored (XML or ZIP; at most 16 MiB), else the XML text.
    PvResult DumpGenICamXML(const PvString& file);
    // The description's file name that the first URL register gives; NOT_FOUND when it names
    // none (or not a local one), NOT_SUPPORTED for USB3 Vision devices.
    PvResult GetDefaultGenICamXMLFilename(PvString& name);

    struct Impl;
    Impl& impl() { return *impl_; }

protected:
    explicit PvDevice(PvDeviceType type);
    std::unique_ptr<Impl> impl_;
};

class VZ_EXPORT PvDeviceGEV : public PvDevice {
public:
    PvDeviceGEV();
    ~PvDeviceGEV() override;
    using PvDevice::Connect;
    PvResult Connect(const PvDeviceInfo* info) override;

    // The largest packet size that gets through (the fallback when none can be found; 0: none).
    PvResult NegotiatePacketSize(std::uint32_t channel = 0, std::uint32_t fallback = 1476);
    // The stream packet size of channel `channel` (576 .. 16000 bytes).
    PvResult SetPacketSize(std::uint32_t size, std::uint32_t channel = 0);
    // Where stream channel `channel` sends its packets; Reset clears it.
    PvResult SetStreamDestination(const PvString& ip, std::uint16_t port,
                                  std::uint32_t channel = 0);
    PvResult ResetStreamDestination(std::uint32_t channel = 0);
    PvResult ReadRegister(std::int64_t address, std::uint32_t& value);
    PvResult WriteRegister(std::int64_t address, std::uint32_t value);
    PvResult ReadMemory(std::int64_t address, std::uint8_t* destination, std::int64_t size);
    PvResult WriteMemory(std::int64_t address, const std::uint8_t* source, std::int64_t size);

    PvString GetIPAddress() const;
    PvString GetMACAddress() const;
};

class VZ_EXPORT PvDeviceU3V : public PvDevice {
public:
    PvDeviceU3V();
    ~PvDeviceU3V() override;
    using PvDevice::Connect;
    PvResult Connect(const PvDeviceInfo* info) override;
};
