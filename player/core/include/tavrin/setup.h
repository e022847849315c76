// In which role the player connects to a device and where a GigE Vision device sends its stream.
#pragma once

#include "tavrin/persistent.h"

#include <array>
#include <cstdint>
#include <string>

namespace tavrin {

// Keeps the connection settings as plain values with defaults, which can be stored, restored and
// compared with another object or a reader's entries. The inline setters assign without checking,
// so valid ranges and address texts are up to the caller. The control enables are derived
// separately: UpdateEnables works from the role passed in, not necessarily the stored one, and may
// change the caller's destination variable. The class has no lock of its own.
enum SetupRole : std::int32_t {
    RoleCtrlData = 0,
    RoleCtrl = 1,
    RoleData = 2,
    RoleMonitor = 3,
};

enum SetupDestination : std::int32_t {
    DestinationUnicastAuto = 0,
    DestinationUnicastSpecific = 1,
    DestinationUnicastOther = 2,
    DestinationMulticast = 3,
};

// Indexes of Setup::controlEnables.
enum SetupControl {
    // Roles come first and destinations next, both in the order of their own enums:
    // DestinationMulticast is 3, and EnableUnicastAuto (4) + 3 gives 7, EnableMulticast. Keep the
    // orders in step.
    EnableRoleCtrlData,
    EnableRoleCtrl,
    EnableRoleData,
    EnableRoleMonitor,
    EnableUnicastAuto,
    EnableUnicastSpecific,
    EnableUnicastOther,
    EnableMulticast,
    EnableDefaultChannel,
    // Sizes enables_ (9 here), so it must stay last and new controls go before it.
    SetupControlCount,
};

class Setup : public Persistent {
public:
    Setup() = default;

    PvResult Save(PvConfigurationWriter& writer) override;
    PvResult Load(PvConfigurationReader& reader) override;
    bool IsSame(PvConfigurationReader& reader) const;
    bool Equals(const Setup& other) const;
    void Reset();
    // Computes the control enables for the role; a destination whose button is off becomes the
    // first enabled one.
    void UpdateEnables(std::int32_t role, std::int32_t& destination);

    std::int32_t GetRole() const { return role_; }
    void SetRole(std::int32_t role) { role_ = role; }
    std::int32_t GetDestination() const { return destination_; }
    void SetDestination(std::int32_t destination) { destination_ = destination; }
    std::uint16_t GetSpecificPort() const { return specific_port_; }
    void SetSpecificPort(std::uint16_t port) { specific_port_ = port; }
    PvString GetUnicastIP() const { return unicast_ip_; }
    void SetUnicastIP(const PvString& ip) { unicast_ip_ = ip.str(); }
    std::uint16_t GetUnicastPort() const { return unicast_port_; }
    void SetUnicastPort(std::uint16_t port) { unicast_port_ = port; }
    PvString GetMulticastIP() const { return multicast_ip_; }
    void SetMulticastIP(const PvString& ip) { multicast_ip_ = ip.str(); }
    std::uint16_t GetMulticastPort() const { return multicast_port_; }
    void SetMulticastPort(std::uint16_t port) { multicast_port_ = port; }
    std::uint16_t GetDefaultChannel() const { return default_channel_; }
    void SetDefaultChannel(std::uint16_t channel) { default_channel_ = channel; }
    bool IsEditingAllowed() const { return editing_allowed_; }
    void SetEditingAllowed(bool allowed) { editing_allowed_ = allowed; }
    // The index is not range-checked: SetupControlCount itself would read past the array.
    bool IsControlEnabled(SetupControl control) const { return enables_[control]; }

private:
    std::int32_t role_ = RoleCtrlData;
    std::int32_t destination_ = DestinationUnicastAuto;
    std::uint16_t specific_port_ = 0;
    std::string unicast_ip_ = "0.0.0.0";
    std::uint16_t unicast_port_ = 0;
    std::string multicast_ip_ = "239.192.1.1";
    std::uint16_t multicast_port_ = 1042;
    std::uint16_t default_channel_ = 0;
    // The setters above do not consult this flag; they assign whether it is true or false.
    bool editing_allowed_ = true;
    // The braces start every flag at false, so no control counts as enabled until UpdateEnables
    // has run.
    std::array<bool, SetupControlCount> enables_{};
};

// Four bytes, most significant first, as a dotted decimal address.
std::string FormatIPAddress(std::uint32_t address);

} // namespace tavrin
