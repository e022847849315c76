#pragma once
// A scripted device system for tests: present devices with their hardware-id lists (or none),
// failures per operation, and a record of the updates, pre-installs and broadcasts asked for.
#include "platform/devinstall/devinstall.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::devinstall {

class FakeDeviceSystem : public DeviceSystem {
public:
    struct Update {
        std::string hardware_id, inf_path;
        uint32_t flags;
    };
    struct PreInstall {
        std::string inf_path, media_location;
        uint32_t media_type, flags;
    };

    // A device; no list: the device has no hardware-id property.
    void add_device(std::optional<std::vector<std::string>> hardware_ids);
    // The next call of `operation` ("open", "property", "update", "copy") fails with `error`.
    void fail(const std::string& operation, uint32_t error);
    void ask_restart(bool restart) { restart_ = restart; }
    // Windows that do not answer a broadcast within its time-out.
    void add_window(bool answers) { windows_.push_back(answers); }

    std::vector<Update> updates;
    std::vector<PreInstall> pre_installs;
    std::vector<std::string> broadcasts; // "<section> <timeout>" per window reached
    uint32_t property_reads = 0;
    bool open = false;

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
    bool failing(const std::string& operation);

    std::vector<std::optional<std::vector<std::string>>> devices_;
    std::map<std::string, uint32_t> failures_;
    std::vector<bool> windows_;
    bool restart_ = false;
};

// Puts a device system in place for the life of a test.
class DeviceSystemScope {
public:
    explicit DeviceSystemScope(DeviceSystem& system) { set_device_system(&system); }
    ~DeviceSystemScope() { set_device_system(nullptr); }
    DeviceSystemScope(const DeviceSystemScope&) = delete;
    DeviceSystemScope& operator=(const DeviceSystemScope&) = delete;
};

} // namespace platform::devinstall
