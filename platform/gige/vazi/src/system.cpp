// Finding devices: each host interface with the GigE Vision devices that answered on it, the
// USB3 Vision devices, and a device found by its connection id, MAC or IP address.
#include "vazi/system.h"

#include "addresses.h"
#include "datagram_source.h"
#include "platform/gige.h"
#include "platform/gige/gvcp.h"

#include <algorithm>

PvDeviceInfo::~PvDeviceInfo() = default;

PvString PvDeviceInfo::GetDisplayID() const {
    return data_.vendor + " " + data_.model + " (" + data_.serial + ")";
}

PvDeviceInfoGEV::PvDeviceInfoGEV(vazi::detail::DeviceInfoData data, const PvInterface* owner)
    : PvDeviceInfo(std::move(data), owner) {}

// The caller owns the returned object. The copy is given no owner, so it holds no pointer to an
// interface that the next PvSystem::Find() would destroy.
PvDeviceInfo* PvDeviceInfoGEV::Copy() const {
    return new PvDeviceInfoGEV(data(), nullptr);
}

PvDeviceInfoU3V::PvDeviceInfoU3V(vazi::detail::DeviceInfoData data, const PvInterface* owner)
    : PvDeviceInfo(std::move(data), owner) {}

PvDeviceInfo* PvDeviceInfoU3V::Copy() const {
    return new PvDeviceInfoU3V(data(), nullptr);
}

PvInterface::PvInterface(PvInterfaceType type, std::string name, std::string ip, std::string mask,
                         std::string mac)
    : type_(type), name_(std::move(name)), ip_(std::move(ip)), mask_(std::move(mask)),
      mac_(std::move(mac)) {}

PvInterface::~PvInterface() = default;

PvString PvInterface::GetDisplayID() const {
    if (type_ == PvInterfaceTypeNetworkAdapter)
        return name_ + " (" + ip_ + ")";
    return name_;
}

const PvDeviceInfo* PvInterface::GetDeviceInfo(std::uint32_t index) const {
    return index < devices_.size() ? devices_[index].get() : nullptr;
}

bool PvNetworkAdapter::IsDoziveDriverInstalled() const {
    // No member is consulted, so every adapter gives the same answer: whether packet sockets are
    // allowed here.
    return vazi::detail::packet_sockets_allowed();
}

PvSystem::PvSystem() = default;
PvSystem::~PvSystem() = default;

namespace {

using vazi::detail::ip_text;
using vazi::detail::mac_text;

vazi::detail::DeviceInfoData gev_data(const platform::gige::gvcp::DiscoveredDevice& d) {
    vazi::detail::DeviceInfoData data;
    data.type = PvDeviceTypeGEV;
    data.vendor = d.manufacturer;
    data.model = d.model;
    data.serial = d.serial;
    data.userName = d.userName;
    data.version = d.version;
    data.manufacturerInfo = d.manufacturerInfo;
    data.ip = d.ip;
    data.mask = d.subnetMask;
    data.gateway = d.gateway;
    data.ipText = ip_text(d.ip);
    data.maskText = ip_text(d.subnetMask);
    data.gatewayText = ip_text(d.gateway);
    data.macText = mac_text(d.mac);
    // A GigE Vision device is identified by its MAC text, so the connection ID still finds it
    // after its IP address has changed.
    data.connectionId = data.macText;
    data.hostIp = d.host.ip;
    // Bits 28 to 30 hold the class; the mask leaves out bit 31. A mode of 0x90000000 shifts to 9,
    // masks to 1 and becomes enum value 2. Classes 4 to 7 have no enum value of their own and
    // count as transmitters.
    const std::uint32_t mode_class = (d.deviceMode >> 28) & 0x7;
    data.deviceClass =
        mode_class <= 3 ? static_cast<PvDeviceClass>(mode_class + 1) : PvDeviceClassTransmitter;
    return data;
}

} // namespace

PvResult PvSystem::Find() {
    namespace gvcp = platform::gige::gvcp;
    // Destroys the interfaces of the previous search together with their device infos, so pointers
    // taken from GetInterface(), GetDeviceInfo() or FindDevice() must not be used after this.
    interfaces_.clear();
    PvResult result;
    std::vector<gvcp::DiscoveredDevice> found;
    const auto status = gvcp::discover(found, timeout_ms_);
    // A failed discovery does not end the search: the host's interfaces and the USB3 Vision
    // devices are still listed, and the error is returned at the end.
    if (status != platform::gige::status::ok)
        result = PvResult(PvResult::Code::GENERIC_ERROR, "GigE Vision discovery failed");
    for (const auto& host : gvcp::host_interfaces()) {
        auto nic = std::make_unique<PvNetworkAdapter>(host.name, ip_text(host.ip),
                                                      ip_text(host.mask), mac_text(host.mac));
        // Both index and address must match. Where an adapter is listed once for each of its
        // addresses, the index alone would put the device under every one of them. The owner
        // pointer stays valid when `nic` is moved into the list below, since the move passes on
        // ownership and leaves the object where it is.
        for (const auto& d : found)
            if (d.host.index == host.index && d.host.ip == host.ip)
                nic->add(std::make_unique<PvDeviceInfoGEV>(gev_data(d), nic.get()));
        interfaces_.push_back(std::move(nic));
    }
    const auto usb = platform::gige::Device::enumerate_usb3();
    // Unlike network adapters, which are listed even with no device on them, the USB controller
    // appears only when at least one device was found.
    if (!usb.empty()) {
        auto controller = std::make_unique<PvUSBHostController>("USB3 Vision");
        for (const auto& u : usb) {
            vazi::detail::DeviceInfoData data;
            data.type = PvDeviceTypeU3V;
            data.vendor = u.vendor;
            data.model = u.model;
            data.serial = u.serial;
            data.userName = u.userName;
            data.version = u.version;
            data.guid = u.id;
            data.connectionId = u.id;
            controller->add(std::make_unique<PvDeviceInfoU3V>(std::move(data), controller.get()));
        }
        interfaces_.push_back(std::move(controller));
    }
    return result;
}

std::uint32_t PvSystem::GetInterfaceCount() const {
    return static_cast<std::uint32_t>(interfaces_.size());
}

const PvInterface* PvSystem::GetInterface(std::uint32_t index) const {
    // The pointer remains owned by the system and is good until the next Find().
    return index < interfaces_.size() ? interfaces_[index].get() : nullptr;
}

std::uint32_t PvSystem::GetDeviceCount() const {
    std::uint32_t n = 0;
    for (const auto& i : interfaces_)
        n += i->GetDeviceCount();
    return n;
}

const PvDeviceInfo* PvSystem::lookup(const std::string& id) const {
    // Only the MAC comparison uses the lowered text. Connection ID and IP address are compared as
    // given, so the ID of a USB3 Vision device must match in case too. The first match in
    // interface order wins, network adapters before USB.
    const std::string wanted = vazi::detail::lower(id);
    for (const auto& i : interfaces_)
        for (std::uint32_t j = 0; j < i->GetDeviceCount(); ++j) {
            const PvDeviceInfo* info = i->GetDeviceInfo(j);
            const auto& d = info->data();
            if (d.connectionId == id || d.macText == wanted ||
                (!d.ipText.empty() && d.ipText == id))
                return info;
        }
    return nullptr;
}

PvResult PvSystem::FindDevice(const PvString& id, const PvDeviceInfo** info) {
    if (info == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    *info = lookup(id.str());
    // What the last search found is tried first, so a known device costs no new discovery, but one
    // that has since been unplugged is still returned. A miss runs a single new search, which
    // invalidates earlier pointers. Its result is not looked at: only whether the device is now
    // listed counts, and `*info` is null when it is not.
    if (*info == nullptr) {
        Find();
        *info = lookup(id.str());
    }
    return *info != nullptr ? PvResult() : PvResult(PvResult::Code::NOT_FOUND);
}
