#pragma once
// The entries of the box list: Kelvabox PCs (KLXBox) and serial device servers (Droskel).
// An entry is used from one thread at a time; the list owns its entries.
#include "boxfinder/box_network.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace boxfinder {

// Bits of the capability byte a box reports.
enum BoxCapability : uint32_t {
    kCanReset = 0x01,
    kCanChangeIp = 0x02,
    kHasTcpDisplay = 0x04,
    kHasNetmask = 0x08,
    kHasWebPage = 0x10,
    kCanUpdate = 0x20,
    kHasMac = 0x40,
};

using MacAddress = std::array<uint8_t, 6>;

class iKLXBox {
public:
    virtual ~iKLXBox() = default;
    // Asks the device to restart; false when the request could not be sent.
    virtual bool Reset() = 0;
    // `address` in host byte order, `netmask` in network byte order (0: none).
    virtual bool ChangeIP(uint32_t address, uint32_t netmask) = 0;

    bool answered = false;
    uint32_t address = 0;      // network byte order
    uint32_t netmask = 0;      // network byte order; valid with kHasNetmask
    uint32_t capabilities = 0; // BoxCapability bits
    uint16_t update_port = 0;  // valid with kCanUpdate
    std::string description;   // at most 63 characters
    MacAddress mac{};          // valid with kHasMac
    SearchPath found_on;       // where it answered: its commands go out there

    bool has(uint32_t capability) const { return (capabilities & capability) != 0; }
};

class KLXBox final : public iKLXBox {
public:
    explicit KLXBox(BoxNetwork network) : network_(std::move(network)) {}
    bool Reset() override;
    bool ChangeIP(uint32_t address, uint32_t netmask) override;

private:
    BoxNetwork network_;
};

class Droskel final : public iKLXBox {
public:
    static constexpr uint32_t kCapabilities = kHasMac | kHasNetmask | kCanChangeIp;

    Droskel(BoxNetwork network, uint32_t address, uint32_t netmask, const MacAddress& mac);
    bool Reset() override { return true; } // the device has no remote reset
    bool ChangeIP(uint32_t address, uint32_t netmask) override;

private:
    BoxNetwork network_;
};

using BoxList = std::vector<std::unique_ptr<iKLXBox>>;

// "%02X-%02X-%02X-%02X-%02X-%02X"
std::string format_mac(const MacAddress& mac);

} // namespace boxfinder
