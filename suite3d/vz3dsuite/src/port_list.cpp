// Port texts read from the camera-access library within their buffers, and runs of ports grouped
// by manufacturer.
#include "vz3dsuite/port_list.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "camera/device_access.h"

namespace vz3dsuite {

namespace {
constexpr int kTextBuffer = 50;
}

// Takes the text up to the first NUL, but at most `reported` characters and at most `size - 1`.
// With size 50, a reported length of 80 is cut to 49 and one of -3 becomes 0, so the search stays
// inside the buffer even when no NUL was written.
std::string BufferText(const char* buffer, int size, int reported) {
    if (size < 1)
        return "";
    const int limit = std::clamp(reported, 0, size - 1);
    const char* end = std::find(buffer, buffer + limit, '\0');
    return std::string(buffer, end);
}

PortTexts ReadPortTexts(int port) {
    std::array<char, kTextBuffer> manufacturer{};
    std::array<char, kTextBuffer> name{};
    // Both sizes are passed by address and read back after the call as the reported lengths, so
    // they need not still equal `kTextBuffer`.
    int manufacturerSize = kTextBuffer;
    int nameSize = kTextBuffer;
    int version = 0;
    int type = 0;
    const StatusCode status = vzPortInfo(port, manufacturer.data(), &manufacturerSize, name.data(),
                                         &nameSize, &version, &type);
    // A port that cannot be read still gets an entry, which keeps positions in the list equal to
    // port numbers for a caller that reads them in order.
    if (status < 0)
        return {"", "Port " + std::to_string(port)};
    return {BufferText(manufacturer.data(), kTextBuffer, manufacturerSize),
            BufferText(name.data(), kTextBuffer, nameSize)};
}

// Only neighbours are joined: manufacturers A, A, B, A give the groups {0, 1}, {2}, {3}. The
// numbers stored are positions in `ports`.
std::vector<PortGroup> GroupPorts(const std::vector<PortTexts>& ports) {
    std::vector<PortGroup> groups;
    for (size_t i = 0; i < ports.size(); ++i) {
        if (groups.empty() || groups.back().manufacturer != ports[i].manufacturer)
            groups.push_back({ports[i].manufacturer, {}});
        groups.back().ports.push_back(static_cast<int>(i));
    }
    return groups;
}

} // namespace vz3dsuite
