// Failures printed with the system's text, and the search of present devices by the start of a
// hardware id.
#include "find_hardware_id.h"

#include "platform/devinstall/devinstall.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pelkaset {

namespace di = platform::devinstall;

// Reports a failed call with the system's text and looks for a present device whose hardware id
// starts with a given text. FindHardwareId walks the opened device set by index, has read_ids fill
// one buffer shared by the devices, and compares the ids in it. The last error carries the result
// throughout, so reporting and closing must both leave it as it was.
void ReportFailure(const char* operation) {
    const uint32_t error = di::last_error();
    if (const auto text = di::error_text(error))
        std::printf("%s FAILURE: %s\n", operation, text->c_str());
    else
        std::printf("%s FAILURE: (0x%08x)\n", operation, error);
    std::fflush(stdout);
    di::set_last_error(error);
}

namespace {

enum class Property { Read, Missing, Failed };

Property read_ids(di::DeviceSystem& system, uint32_t index, std::vector<char>* buffer) {
    for (;;) {
        uint32_t required = 0;
        if (system.hardware_ids(index, buffer->data(), static_cast<uint32_t>(buffer->size()),
                                &required))
            return Property::Read;
        const uint32_t error = di::last_error();
        if (error == di::kErrorInvalidData)
            return Property::Missing;
        // A call that finds the buffer too small yet asks for no more than it has would loop
        // forever, so it counts as a failure.
        if (error != di::kErrorInsufficientBuffer || required <= buffer->size())
            return Property::Failed;
        buffer->assign(required, '\0');
    }
}

} // namespace

bool FindHardwareId(const std::string& id, std::string* full_id) {
    di::DeviceSystem& system = di::device_system();
    if (!system.open_present_devices()) {
        ReportFailure("GetClassDevs(All Present Devices)");
        return false;
    }
    std::vector<char> buffer;
    bool searched_all = false;
    for (uint32_t index = 0;; ++index) {
        if (!system.device_at(index)) {
            searched_all = true;
            break;
        }
        const Property p = read_ids(system, index, &buffer);
        if (p == Property::Missing)
            continue;
        if (p == Property::Failed) {
            ReportFailure("GetDeviceRegistryProperty");
            break;
        }
        bool found = false;
        // The ids lie end to end, each closed by a NUL, and an empty one ends the list: in
        // "AB\0C\0\0" the starts are 0 and 3, and 5 stops the loop.
        for (size_t at = 0; at < buffer.size() && buffer[at] != '\0';) {
            const size_t end = std::find(buffer.begin() + at, buffer.end(), '\0') - buffer.begin();
            const std::string candidate(buffer.data() + at, end - at);
            if (candidate.compare(0, id.size(), id) == 0) {
                *full_id = candidate;
                found = true;
                break;
            }
            at = end + 1;
        }
        if (found) {
            // The return value is read from the last error, which an earlier device without the
            // property may have set.
            di::set_last_error(di::kErrorSuccess);
            break;
        }
    }
    if (searched_all && di::last_error() == di::kErrorNoMoreItems)
        ReportFailure("EnumDeviceInfo");
    const uint32_t error = di::last_error();
    system.close_present_devices();
    di::set_last_error(error);
    return error == di::kErrorSuccess;
}

} // namespace pelkaset
