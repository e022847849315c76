#pragma once
// The register map of the simulated 3D camera, shared with its test plug-in.
#include <cstdint>

namespace simulators::cam3d {

// Where the camera keeps its properties (little-endian register fields). The plug-in's tree
// reads the same addresses.
namespace reg {
inline constexpr uint16_t kMode = 0x0100;       // PeakDetector.Mode
inline constexpr uint16_t kDataFormat = 0x0104; // PeakDetector.DataFormat3D
inline constexpr uint16_t kNrOfPeaks = 0x0108;  // PeakDetector.NrOfPeaks
inline constexpr uint16_t kResolution = 0x010C; // DataResolution
inline constexpr uint16_t kStatusLine = 0x0110; // EnStatusLine
inline constexpr uint16_t kWindowX = 0x0114;    // Window.X
inline constexpr uint16_t kWindowY = 0x0118;    // Window.Y
inline constexpr uint16_t kWindowW = 0x011C;    // Window.W
inline constexpr uint16_t kWindowH = 0x0120;    // Window.H
inline constexpr uint16_t kWindowWMax = 0x0124; // Window.W.Max
inline constexpr uint16_t kExposure = 0x0128;   // ExposureTime
inline constexpr uint16_t kLutData = 0x0130;    // LutData, 16 bytes
inline constexpr uint16_t kCameraName = 0x0200; // CameraName, 32 bytes
inline constexpr uint16_t kNameLength = 32;
} // namespace reg

} // namespace simulators::cam3d
