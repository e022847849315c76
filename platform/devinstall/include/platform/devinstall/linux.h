#pragma once
// The Linux back end: present devices are the USB devices of sysfs, with the hardware ids
// "USB\Vid_xxxx&Pid_xxxx&Rev_xxxx" and "USB\Vid_xxxx&Pid_xxxx". There is no kernel driver to
// install (the USB2 driver runs inside the USB2 libraries): updates and pre-installs change
// nothing, say so once through the diagnostics sink and succeed. No window listens for setting
// changes.
#include "platform/devinstall/devinstall.h"

#include <filesystem>
#include <mutex>
#include <vector>

namespace platform::devinstall {

class VZ_EXPORT LinuxDeviceSystem : public DeviceSystem {
public:
    // `sysfs` is the sysfs root: "/sys" on a machine, a test folder in tests.
    explicit LinuxDeviceSystem(std::filesystem::path sysfs = "/sys");

    bool open_present_devices() override;
    bool device_at(uint32_t index) override;
    bool hardware_ids(uint32_t index, char* buffer, uint32_t size, uint32_t* required) override;
    void close_present_devices() override;
    bool update_driver(std::string_view hardware_id, std::string_view inf_path, uint32_t flags,
                       bool* restart) override;
    bool copy_oem_inf(std::string_view inf_path, std::string_view media_location,
                      uint32_t media_type, uint32_t flags) override;
    void broadcast_setting_change(std::string_view section, uint32_t timeout_ms) override;

private:
    void say_nothing_installed();

    std::filesystem::path sysfs_;
    std::mutex m_;
    std::vector<std::string> devices_; // hardware-id lists
    bool said_ = false;
};

} // namespace platform::devinstall
