// Finding devices: the host's interfaces with the GigE Vision devices that answer a discovery on
// them (and the USB3 Vision devices on a USB interface), each described by a device information.
//
// A PvSystem and what it returns belong to one thread at a time; the device informations live
// until the next Find or the system's destruction. Copy() gives an information of one's own.
#pragma once

#include "vazi/result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum PvDeviceType { PvDeviceTypeGEV = 0, PvDeviceTypeU3V = 3 };

// What a device does with streams, from the device mode its discovery answer carries (USB3
// Vision devices are transmitters).
enum PvDeviceClass {
    PvDeviceClassTransmitter = 1,
    PvDeviceClassReceiver = 2,
    PvDeviceClassTransceiver = 3,
    PvDeviceClassPeripheral = 4,
};

enum PvInterfaceType { PvInterfaceTypeNetworkAdapter = 0, PvInterfaceTypeUSBHostController = 1 };

class PvInterface;

namespace vazi::detail {
// What a device information holds; addresses in network byte order.
struct DeviceInfoData {
    PvDeviceType type = PvDeviceTypeGEV;
    std::string connectionId, vendor, model, serial, userName, version, manufacturerInfo;
    // GigE Vision
    std::uint32_t ip = 0, mask = 0, gateway = 0;
    std::string ipText, maskText, gatewayText, macText; // MAC in lower case, ':'-separated
    std::uint32_t hostIp = 0;                           // the host interface that answered
    PvDeviceClass deviceClass = PvDeviceClassTransmitter;
    // USB3 Vision
    std::string guid;
};
} // namespace vazi::detail

class VZ_EXPORT PvDeviceInfo {
public:
    virtual ~PvDeviceInfo();

    PvDeviceType GetType() const { return data_.type; }
    PvDeviceClass GetClass() const { return data_.deviceClass; }
    // The identity the device is found again by: the MAC address (GigE Vision) or the device's
    // identifier (USB3 Vision).
    PvString GetConnectionID() const { return data_.connectionId; }
    PvString GetVendorName() const { return data_.vendor; }
    PvString GetModelName() const { return data_.model; }
    PvString GetSerialNumber() const { return data_.serial; }
    PvString GetUserDefinedName() const { return data_.userName; }
    PvString GetVersion() const { return data_.version; }
    PvString GetManufacturerInfo() const { return data_.manufacturerInfo; }
    // "<vendor> <model> (<serial>)".
    PvString GetDisplayID() const;
    // The interface the device was found on; null for a copy.
    const PvInterface* GetInterface() const { return interface_; }

    // A copy the caller owns (delete it).
    virtual PvDeviceInfo* Copy() const = 0;

    const vazi::detail::DeviceInfoData& data() const { return data_; }

protected:
    PvDeviceInfo(vazi::detail::DeviceInfoData data, const PvInterface* owner)
        : data_(std::move(data)), interface_(owner) {}

private:
    vazi::detail::DeviceInfoData data_;
    const PvInterface* interface_;
};

class VZ_EXPORT PvDeviceInfoGEV : public PvDeviceInfo {
public:
    explicit PvDeviceInfoGEV(vazi::detail::DeviceInfoData data, const PvInterface* owner = nullptr);
    PvString GetMACAddress() const { return data().macText; }
    PvString GetIPAddress() const { return data().ipText; }
    PvString GetSubnetMask() const { return data().maskText; }
    PvString GetDefaultGateway() const { return data().gatewayText; }
    PvDeviceInfo* Copy() const override;
};

class VZ_EXPORT PvDeviceInfoU3V : public PvDeviceInfo {
public:
    explicit PvDeviceInfoU3V(vazi::detail::DeviceInfoData data, const PvInterface* owner = nullptr);
    PvString GetDeviceGUID() const { return data().guid; }
    PvDeviceInfo* Copy() const override;
};

class VZ_EXPORT PvInterface {
public:
    PvInterface(PvInterfaceType type, std::string name, std::string ip, std::string mask,
                std::string mac);
    virtual ~PvInterface();
    PvInterface(const PvInterface&) = delete;
    PvInterface& operator=(const PvInterface&) = delete;

    PvInterfaceType GetType() const { return type_; }
    PvString GetName() const { return name_; }
    PvString GetDisplayID() const;
    // Network adapters only: the adapter's own addresses.
    PvString GetIPAddress() const { return ip_; }
    PvString GetSubnetMask() const { return mask_; }
    PvString GetMACAddress() const { return mac_; }

    std::uint32_t GetDeviceCount() const { return static_cast<std::uint32_t>(devices_.size()); }
    // Null past the end.
    const PvDeviceInfo* GetDeviceInfo(std::uint32_t index) const;

    void add(std::unique_ptr<PvDeviceInfo> info) { devices_.push_back(std::move(info)); }

private:
    PvInterfaceType type_;
    std::string name_, ip_, mask_, mac_;
    std::vector<std::unique_ptr<PvDeviceInfo>> devices_;
};

// A network adapter of the host, as an interface that devices are found on.
class VZ_EXPORT PvNetworkAdapter : public PvInterface {
public:
    PvNetworkAdapter(std::string name, std::string ip, std::string mask, std::string mac)
        : PvInterface(PvInterfaceTypeNetworkAdapter, std::move(name), std::move(ip),
                      std::move(mask), std::move(mac)) {}
    // Whether the fast receive path (packet sockets) can be used by this process: streams take
    // it whenever it can (PvStreamGEV::GetReceivePath).
    bool IsDoziveDriverInstalled() const;
};

class VZ_EXPORT PvUSBHostController : public PvInterface {
public:
    explicit PvUSBHostController(std::string name)
        : PvInterface(PvInterfaceTypeUSBHostController, std::move(name), "", "", "") {}
};

class VZ_EXPORT PvSystem {
public:
    PvSystem();
    ~PvSystem();
    PvSystem(const PvSystem&) = delete;
    PvSystem& operator=(const PvSystem&) = delete;

    // Lists the interfaces anew: a GigE Vision discovery on every IPv4 interface of the host
    // (collecting answers for the detection time-out), then the USB3 Vision devices.
    PvResult Find();
    std::uint32_t GetInterfaceCount() const;
    const PvInterface* GetInterface(std::uint32_t index) const;
    std::uint32_t GetDeviceCount() const;

    // The device whose connection ID, MAC address or IP address is `id`, finding anew when the
    // last Find did not see it; NOT_FOUND when none answers.
    PvResult FindDevice(const PvString& id, const PvDeviceInfo** info);

    void SetDetectionTimeout(std::uint32_t ms) { timeout_ms_ = ms; }
    std::uint32_t GetDetectionTimeout() const { return timeout_ms_; }

private:
    const PvDeviceInfo* lookup(const std::string& id) const;

    std::vector<std::unique_ptr<PvInterface>> interfaces_;
    std::uint32_t timeout_ms_ = 500;
};
