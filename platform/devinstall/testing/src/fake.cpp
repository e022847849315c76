// The scripted device system: its devices and one-off failures per operation, with every call
// recorded for the test.
#include "platform/devinstall/fake.h"

#include <cstring>

namespace platform::devinstall {

// No list and an empty list differ: the first makes hardware_ids fail with kErrorInvalidData, the
// second gives a list of a single '\0'.
void FakeDeviceSystem::add_device(std::optional<std::vector<std::string>> hardware_ids) {
    devices_.push_back(std::move(hardware_ids));
}

// Holds one pending failure per operation; a second call before it is used replaces the error
// code. The name is not checked, so a misspelt one never triggers.
void FakeDeviceSystem::fail(const std::string& operation, uint32_t error) {
    failures_[operation] = error;
}

// Uses up the scripted failure: it sets the last error and removes the entry, so the call after it
// succeeds again. Each operation asks before it changes the state or records a success.
bool FakeDeviceSystem::failing(const std::string& operation) {
    auto it = failures_.find(operation);
    if (it == failures_.end())
        return false;
    set_last_error(it->second);
    failures_.erase(it);
    return true;
}

bool FakeDeviceSystem::open_present_devices() {
    if (failing("open"))
        return false;
    open = true;
    return true;
}

bool FakeDeviceSystem::device_at(uint32_t index) {
    if (index < devices_.size())
        return true;
    set_last_error(kErrorNoMoreItems);
    return false;
}

bool FakeDeviceSystem::hardware_ids(uint32_t index, char* buffer, uint32_t size,
                                    uint32_t* required) {
    // Counted before any check, so failed reads count too; the usual pair of a size query and a
    // full read adds 2.
    ++property_reads;
    // Comes before the index check, so a scripted error is reported even for an index past the
    // end.
    if (failing("property"))
        return false;
    if (index >= devices_.size()) {
        set_last_error(kErrorNoSuchDevinst);
        return false;
    }
    if (!devices_[index]) {
        set_last_error(kErrorInvalidData);
        return false;
    }
    // Builds the same layout as the Linux back end: ids "A" and "BC" become A, 0, B, C, 0, 0,
    // which is 6 bytes.
    std::string list;
    for (const auto& id : *devices_[index])
        list.append(id).push_back('\0');
    list.push_back('\0');
    *required = static_cast<uint32_t>(list.size());
    if (size < list.size()) {
        set_last_error(kErrorInsufficientBuffer);
        return false;
    }
    std::memcpy(buffer, list.data(), list.size());
    return true;
}

void FakeDeviceSystem::close_present_devices() {
    open = false;
}

bool FakeDeviceSystem::update_driver(std::string_view hardware_id, std::string_view inf_path,
                                     uint32_t flags, bool* restart) {
    // A failed update is not recorded and leaves *restart untouched.
    if (failing("update"))
        return false;
    updates.push_back({std::string(hardware_id), std::string(inf_path), flags});
    if (restart)
        *restart = restart_;
    return true;
}

bool FakeDeviceSystem::copy_oem_inf(std::string_view inf_path, std::string_view media_location,
                                    uint32_t media_type, uint32_t flags) {
    if (failing("copy"))
        return false;
    pre_installs.push_back({std::string(inf_path), std::string(media_location), media_type, flags});
    return true;
}

void FakeDeviceSystem::broadcast_setting_change(std::string_view section, uint32_t timeout_ms) {
    // A window that does not answer is skipped once its time-out has passed.
    for (bool answers : windows_)
        if (answers)
            broadcasts.push_back(std::string(section) + " " + std::to_string(timeout_ms));
}

} // namespace platform::devinstall
