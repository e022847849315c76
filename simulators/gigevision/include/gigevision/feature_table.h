#pragma once
// GenICam descriptions of simulated GigE Vision devices, written from one table of features: each
// feature names the register that holds its value, and features on one register (start and stop,
// a counter and its reset) share it. Also the few steps every simulated device takes to start an
// Aravis fake camera on its own description.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gige::testing {
class FakeGigeCamera;
}

namespace simulators::gigevision {

enum class Kind { Integer, Float, Enum, Boolean, Command, String, Constant };

struct Feature {
    const char* name;
    Kind kind;
    uint32_t address; // value register (StringReg address for strings, the value for constants)
    const char* access;
    int64_t min = 0, max = 0, inc = 0; // commands: min is the command value
    const char* entries = nullptr;     // enumerations: "Name=value,..."
    uint32_t length = 0;               // strings and floats: register bytes
    // A selected feature: its register lies at address + value of `selector` * stride.
    const char* selector = nullptr;
    uint32_t stride = 0;
    // The node's "Description", as plain text (escaped when written).
    const char* description = nullptr;
    // Integers: the node's "Representation" ("IPV4Address"); none for a plain number.
    const char* representation = nullptr;
};

// The bootstrap's current IP address (0x024), an address as cameras describe it.
Feature CurrentIpAddress();

struct Description {
    std::string model_name;
    std::string tooltip;
    std::vector<Feature> features;
    // Names listed in the category beside the table's features (nodes of `nodes`).
    std::vector<std::string> more_features;
    // Further nodes written as they are (swiss knives, event ports, ...).
    std::string nodes;
};

std::string Hex(uint32_t value);
// The register node behind a feature's value.
std::string RegisterName(uint32_t address, const char* selector = nullptr);
std::string WriteXml(const Description& description);
// The value register of a table's feature, 0 for none (strings and constants have none).
uint32_t AddressOf(const std::vector<Feature>& features, const std::string& name);
// Nodes of the stream channel registers: "GevSCPSPacketSize", "GevSCPHostPort" and "GevSCDA"
// (of the channel "GevStreamChannelSelector" selects when `selected`). Names for more_features.
std::string StreamChannelNodes(bool selected);
inline const std::vector<std::string> kStreamChannelFeatures = {"GevSCPSPacketSize",
                                                                "GevSCPHostPort", "GevSCDA"};

// The description as a temporary file (the fake camera reads it once, at its start); the caller
// removes it. Throws when it cannot be written.
std::string WriteTemporary(const std::string& text);
// A text into `room` bytes of the camera's memory, zero-padded.
void PutString(platform::gige::testing::FakeGigeCamera& fake, uint32_t address,
               const std::string& text, std::size_t room);
// A 64-bit float register, big-endian as GigE Vision registers are.
void PutDouble(platform::gige::testing::FakeGigeCamera& fake, uint32_t address, double value);

// What a simulated device shows of itself: its serial number and MAC address in discovery, its
// vendor and model names in the bootstrap registers.
struct FakeIdentity {
    std::string serial, vendor, model_name;
    std::array<uint8_t, 6> mac{};
};
// Aravis's fake camera on `address` with the description `xml` (a temporary file for its start,
// removed again), showing `identity` once it runs; check running() before setting it up further.
// Throws when the description cannot be written.
std::unique_ptr<platform::gige::testing::FakeGigeCamera>
StartFakeCamera(const std::string& xml, const FakeIdentity& identity, const std::string& address);

} // namespace simulators::gigevision
