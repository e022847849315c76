#pragma once
// What the camera dialog's binding, writes and settings files share: the box for statuses, the
// limits of a property and a value record with its own text buffer.
#include <array>
#include <string>

#include <wx/string.h>

#include "camera/device_access.h"

namespace vz3dcam {
class PropertyHandle;
}

namespace vz3dsuite::camera_dialog {

inline constexpr StatusCode kInactive = 7;
inline constexpr StatusCode kAffectedOther = 6;
inline constexpr StatusCode kAllReset = 32;
inline constexpr StatusCode kInvalidValueRange = -994;
// The property is in the camera's tree, but this firmware does not offer it.
inline constexpr StatusCode kNotOffered = -1000;

// "Error message" with the interface's text of `status`.
void ShowStatusError(StatusCode status);
// Bit 0: Min read, bit 1: Max read; the status of a failed read otherwise.
StatusCode ReadLimits(const vz3dcam::PropertyHandle& property, VZValue* min, VZValue* max);
// The property's own name; empty when it has none.
std::string OwnName(const vz3dcam::PropertyHandle& property);
std::string Narrow(const wxString& text);

// A value record that a string read can answer into (80 characters, as the camera dialog reads).
struct TextValue {
    TextValue() {
        value.value.p = text.data();
        value.type = VZ_STRING;
        value.len = static_cast<int32_t>(text.size());
    }
    TextValue(const TextValue&) = delete;
    TextValue& operator=(const TextValue&) = delete;

    std::array<char, 80> text{};
    VZValue value{};
};

} // namespace vz3dsuite::camera_dialog
