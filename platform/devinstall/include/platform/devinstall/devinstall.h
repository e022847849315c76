#pragma once
// In place of the device-installation functions (present devices and their hardware-id lists,
// the driver update of plug-and-play devices, driver package pre-install), the system's error
// texts, the setting-change broadcast and message boxes. One device system per process serves
// every caller: the Linux back end unless a test puts a fake in its place.
//
// The thread's last error is kept here, as the system keeps it. Calls may run on several
// threads, each with its own last error; set_device_system and set_message_prompt are for
// start-up and tests, not for concurrent use.
#include "platform/export.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::devinstall {

// System error codes the callers look at.
enum : uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorAccessDenied = 5,
    kErrorInvalidData = 13, // a device without the property asked for
    kErrorInsufficientBuffer = 122,
    kErrorNoMoreItems = 259,
    kErrorNoSuchDevinst = 0xE000020B,
    kErrorNoDriverSelected = 0xE0000203,
};

constexpr uint32_t kInstallFlagForce = 1; // update-driver flag: even when not better
constexpr uint32_t kMediaTypePath = 1;    // the media location is a folder

enum class Icon { Error, Information };
constexpr int kAnswerOk = 1;

class DeviceSystem {
public:
    virtual ~DeviceSystem() = default;

    // The set of present devices of all classes; false with the last error set on failure.
    virtual bool open_present_devices() = 0;
    // Device `index` of the set; false with kErrorNoMoreItems past the end.
    virtual bool device_at(uint32_t index) = 0;
    // The hardware-id list of device `index`: strings each ending in '\0', then one more '\0'.
    // `required` gets the size needed; false with kErrorInsufficientBuffer when `size` is less,
    // kErrorInvalidData when the device has no such property.
    virtual bool hardware_ids(uint32_t index, char* buffer, uint32_t size, uint32_t* required) = 0;
    virtual void close_present_devices() = 0;

    virtual bool update_driver(std::string_view hardware_id, std::string_view inf_path,
                               uint32_t flags, bool* restart) = 0;
    virtual bool copy_oem_inf(std::string_view inf_path, std::string_view media_location,
                              uint32_t media_type, uint32_t flags) = 0;

    // Sends the setting change of `section` to every top-level window, each given `timeout_ms`.
    virtual void broadcast_setting_change(std::string_view section, uint32_t timeout_ms) = 0;
};

VZ_EXPORT DeviceSystem& device_system();
// Null restores the Linux back end.
VZ_EXPORT void set_device_system(DeviceSystem* system);

VZ_EXPORT uint32_t last_error();
VZ_EXPORT void set_last_error(uint32_t code);
// The system's text for an error, without a line end; none for a code it has no text for.
VZ_EXPORT std::optional<std::string> error_text(uint32_t code);

// Modal message boxes go through one prompt; the default (headless) writes
// "<caption>: <text>" on standard error and answers OK. An empty prompt restores it.
using MessagePrompt =
    std::function<int(void* window, std::string_view caption, std::string_view text, Icon)>;
VZ_EXPORT void set_message_prompt(MessagePrompt prompt);
VZ_EXPORT int message_box(void* window, std::string_view caption, std::string_view text, Icon icon);

} // namespace platform::devinstall
