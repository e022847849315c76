#pragma once
// Interface class identifiers, written as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include "platform/export.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::wdm {

struct Guid {
    std::array<uint8_t, 16> bytes{}; // in text order
    bool operator==(const Guid&) const = default;
    auto operator<=>(const Guid&) const = default;
};

VZ_EXPORT std::optional<Guid> parse_guid(std::string_view text);
// Lower-case text with braces.
VZ_EXPORT std::string guid_text(const Guid& guid);

} // namespace platform::wdm
