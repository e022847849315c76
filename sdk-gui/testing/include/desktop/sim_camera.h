// What the GUI tests ask of the fake GigE Vision camera beyond its own calls: its description
// with a feature made Guru, and a decimal feature's value as the camera holds it.
//
// Threads: any; the camera's own rules hold for its calls.
#pragma once

#include "platform/gige/testing.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace desktop {

// The simulated camera's description written to `folder` with TestHex a Guru feature, beside its
// Beginner, Expert (TestIncrement) and invisible (TestHidden) ones; its path, or "" when the
// description has no TestHex.
inline std::string descriptionWithAGuruFeature(const std::filesystem::path& folder) {
    std::ifstream in(platform::gige::testing::sim_camera_xml_path());
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    const std::string hex = "<Integer Name=\"TestHex\" NameSpace=\"Custom\">";
    const auto at = xml.find(hex);
    if (at == std::string::npos)
        return {};
    xml.insert(at + hex.size(), "<Visibility>Guru</Visibility>");
    const auto path = folder / "guru-camera.xml";
    std::ofstream(path) << xml;
    return path.string();
}

// The big-endian double of the camera's memory at `address` (TestFloat's register is 0x1010).
inline double cameraDouble(const platform::gige::testing::FakeGigeCamera& camera,
                           std::uint32_t address) {
    unsigned char bytes[8] = {};
    camera.read_memory(address, bytes, sizeof bytes);
    std::uint64_t bits = 0;
    for (const unsigned char b : bytes)
        bits = bits << 8 | b;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace desktop
