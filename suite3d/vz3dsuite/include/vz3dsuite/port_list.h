#pragma once
// The camera-access ports as the port tree shows them: each port's manufacturer and name text,
// and runs of consecutive ports with the same manufacturer as groups.
//
// GUI thread only (the camera-access library has one caller per port).
#include <string>
#include <vector>

namespace vz3dsuite {

struct PortTexts {
    std::string manufacturer;
    std::string name;
};

// What the camera-access library says of port `port`, read into 50-byte buffers; each text
// stays inside its buffer whatever length the library reports. A port the library cannot
// describe gets the placeholder "Port <n>" under an empty manufacturer.
PortTexts ReadPortTexts(int port);

// The text in a `size`-byte buffer that the library says holds `reported` bytes: cut at the
// first zero, at the reported length and inside the buffer (room kept for the zero).
std::string BufferText(const char* buffer, int size, int reported);

struct PortGroup {
    std::string manufacturer;
    std::vector<int> ports; // indexes into the list
};

// A new group starts at the first port and wherever the manufacturer text changes.
std::vector<PortGroup> GroupPorts(const std::vector<PortTexts>& ports);

} // namespace vz3dsuite
