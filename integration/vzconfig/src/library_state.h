#pragma once
// The state of the configuration library: the port table, the 32 port slots with the session of
// each open port, the last code and the three result buffers. One per loaded library, created at
// load and released at unload (which closes the cameras still open).
#include "vzcam_imports.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vzconfig {

// Codes the library detects itself.
inline constexpr int32_t kAlreadyOpen = 65;
inline constexpr int32_t kLibraryError = -10;
inline constexpr int32_t kPortClosed = -11;
inline constexpr int32_t kNoUsb = -12;
inline constexpr int32_t kRefused = -1;

inline constexpr int kSlotCount = 32;
// Texts handed out and names built: 254 characters and the terminator.
inline constexpr size_t kTextCapacity = 254;

struct PortEntry {
    int32_t index = 0;
    std::string manufacturer;
    std::string name;
    int32_t version = 0;
    int32_t type = 0;
};

struct PortTable {
    int32_t numberOfPorts = 0; // 0: not yet enumerated; negative: the failed enumeration's code
    int32_t lastValidPort = 0;
    std::vector<PortEntry> entries;
};

struct PropertyEntry {
    std::string fullName;
    int32_t type = 0;
    int32_t flags = 0;
};

struct PortSession {
    int32_t cameraPort = -1; // -1 until the camera is open
    std::vector<PropertyEntry> properties;
    std::string errorText;
};

// A result buffer: each call overwrites it and hands out its start.
class ResultBuffer {
public:
    const char* put(std::string_view text);

private:
    std::array<char, kTextCapacity + 1> text_{};
};

struct LibraryState {
    VzcamCalls vzcam;
    bool bound = false; // false: the camera-access library is missing, every port call fails
    PortTable ports;
    std::array<std::unique_ptr<PortSession>, kSlotCount> slots;
    int32_t lastCode = 0;
    ResultBuffer errorMessage;
    ResultBuffer propertyInfo;
    ResultBuffer portInfo;

    ~LibraryState();

    // The session of an open port; null for a closed port or one outside 0..31.
    PortSession* session(int32_t port) const;
    // Frees the session of `port`, closing its camera when it was opened.
    void release(int32_t port);

    // "Error: %s" for negative codes, "Warning: %s" otherwise, with the camera-access text.
    std::string codeText(int32_t code) const;
};

// The library's state.
LibraryState& state();

// Replaces the state as an unload and a new load would, binding the camera-access calls through
// `lookup`. For tests that put a camera-access library of their own in place.
void reload_for_tests(const SymbolLookup& lookup);

// Cuts a text to what a result buffer or a name holds.
std::string cut(std::string_view text);

} // namespace vzconfig
