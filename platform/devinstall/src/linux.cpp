// The sysfs back end: the USB devices' vendor, product and revision read as hardware ids; driver
// updates and pre-installs that install nothing and say so.
#include "platform/devinstall/linux.h"

#include "platform/debuglog.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace platform::devinstall {

namespace {

// Gives nothing for a file that is missing, blank, not wholly hexadecimal or above 16 bits.
// Reading with >> drops the line end, so "058b\n" gives 0x058b, while "zz" stops the conversion at
// its first character and is refused.
std::optional<unsigned> hex_file(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text))
        return std::nullopt;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0' || v > 0xFFFF)
        return std::nullopt;
    return static_cast<unsigned>(v);
}

} // namespace

LinuxDeviceSystem::LinuxDeviceSystem(std::filesystem::path sysfs) : sysfs_(std::move(sysfs)) {}

bool LinuxDeviceSystem::open_present_devices() {
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    // With the error code passed in, a missing folder gives an empty range instead of an
    // exception, so a machine without USB opens as an empty set.
    for (const auto& e : std::filesystem::directory_iterator(sysfs_ / "bus/usb/devices", ec))
        entries.push_back(e.path());
    // Directory order is unspecified; sorting by path keeps a device's index the same from one
    // scan to the next while the entries stay the same.
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> devices;
    for (const auto& e : entries) {
        // Interfaces have no ids of their own.
        const auto vendor = hex_file(e / "idVendor");
        const auto product = hex_file(e / "idProduct");
        if (!vendor || !product)
            continue;
        // The longest list is 30 characters and a terminator, then 21 and a terminator: 53 bytes.
        // hex_file's 16-bit limit keeps each number at four digits.
        char ids[80];
        int n = 0;
        if (const auto revision = hex_file(e / "bcdDevice")) {
            n = std::snprintf(ids, sizeof ids, "USB\\Vid_%04x&Pid_%04x&Rev_%04x", *vendor, *product,
                              *revision);
            // Steps over the terminator so that it stays in the list as the separator. Without a
            // revision n is still 0 and the shorter id comes first.
            ++n;
        }
        n += std::snprintf(ids + n, sizeof ids - n, "USB\\Vid_%04x&Pid_%04x", *vendor, *product);
        // The extra 1 keeps the second id's terminator; the '\0' added next ends the list.
        devices.emplace_back(ids, ids + n + 1);
        devices.back().push_back('\0');
    }
    // The scan runs without the lock, and readers see either the old list or the new one.
    std::lock_guard lock(m_);
    devices_ = std::move(devices);
    return true;
}

bool LinuxDeviceSystem::device_at(uint32_t index) {
    std::lock_guard lock(m_);
    if (index < devices_.size())
        return true;
    set_last_error(kErrorNoMoreItems);
    return false;
}

bool LinuxDeviceSystem::hardware_ids(uint32_t index, char* buffer, uint32_t size,
                                     uint32_t* required) {
    std::lock_guard lock(m_);
    if (index >= devices_.size()) {
        set_last_error(kErrorNoSuchDevinst);
        return false;
    }
    const std::string& ids = devices_[index];
    *required = static_cast<uint32_t>(ids.size());
    // The needed size is already stored here, so a caller can ask with a small buffer and repeat
    // with the right one.
    if (size < ids.size()) {
        set_last_error(kErrorInsufficientBuffer);
        return false;
    }
    std::memcpy(buffer, ids.data(), ids.size());
    return true;
}

void LinuxDeviceSystem::close_present_devices() {
    std::lock_guard lock(m_);
    devices_.clear();
}

void LinuxDeviceSystem::say_nothing_installed() {
    // The flag is shared by updates and pre-installs, so one object speaks once whichever comes
    // first.
    std::lock_guard lock(m_);
    if (said_)
        return;
    said_ = true;
    platform::debug_output("devinstall: no kernel driver to install on Linux; the USB2 driver "
                           "runs inside the USB2 libraries\n");
}

bool LinuxDeviceSystem::update_driver(std::string_view, std::string_view, uint32_t, bool* restart) {
    say_nothing_installed();
    if (restart)
        *restart = false;
    return true;
}

bool LinuxDeviceSystem::copy_oem_inf(std::string_view, std::string_view, uint32_t, uint32_t) {
    say_nothing_installed();
    return true;
}

void LinuxDeviceSystem::broadcast_setting_change(std::string_view, uint32_t) {}

} // namespace platform::devinstall
