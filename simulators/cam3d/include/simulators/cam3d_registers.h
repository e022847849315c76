#pragma once
// The register map of the simulated 3D camera, shared with its plug-in (whose tree,
// camera-models/trees/vz3dfixture.tree, reads the same addresses).
#include <cstdint>

namespace simulators::cam3d {

// Where the camera keeps its properties (little-endian register fields, 4 bytes unless said).
namespace reg {
inline constexpr uint16_t kMode = 0x0100;               // PeakDetector.Mode, PeakDetector_Mode
inline constexpr uint16_t kDataFormat = 0x0104;         // PeakDetector.DataFormat3D
inline constexpr uint16_t kNrOfPeaks = 0x0108;          // PeakDetector.NrOfPeaks
inline constexpr uint16_t kResolution = 0x010C;         // DataResolution
inline constexpr uint16_t kStatusLine = 0x0110;         // EnStatusLine, 1 byte
inline constexpr uint16_t kWindowX = 0x0114;            // Window.X
inline constexpr uint16_t kWindowY = 0x0118;            // Window.Y
inline constexpr uint16_t kWindowW = 0x011C;            // Window.W
inline constexpr uint16_t kWindowH = 0x0120;            // Window.H, Window_H
inline constexpr uint16_t kWindowWMax = 0x0124;         // Window.W.Max
inline constexpr uint16_t kExposure = 0x0128;           // ExposureTime
inline constexpr uint16_t kLutData = 0x0130;            // LutData, 16 bytes
inline constexpr uint16_t kThreshold = 0x0140;          // PeakDetector.Threshold
inline constexpr uint16_t kOffsetY = 0x0144;            // OffsetY
inline constexpr uint16_t kHeight = 0x0148;             // Height
inline constexpr uint16_t kHeightMax = 0x014C;          // HeightMax
inline constexpr uint16_t kWindowWMin = 0x0150;         // Window.W.Min
inline constexpr uint16_t kWindowHMax = 0x0154;         // Window.H.Max, Window_H.Max
inline constexpr uint16_t kPeak0Y = 0x0160;             // Peak0.3DY
inline constexpr uint16_t kPeak0H = 0x0164;             // Peak0.3DH
inline constexpr uint16_t kPeak0Y2D = 0x0168;           // Peak0.2DY
inline constexpr uint16_t kPeak0HMax = 0x016C;          // Peak0.3DH.Max
inline constexpr uint16_t kPeak1Y = 0x0170;             // Peak1.3DY
inline constexpr uint16_t kPeak1H = 0x0174;             // Peak1.3DH
inline constexpr uint16_t kPeak1Y2D = 0x0178;           // Peak1.2DY
inline constexpr uint16_t kPeak1HMax = 0x017C;          // Peak1.3DH.Max
inline constexpr uint16_t kPeak0Threshold = 0x0180;     // Peak0_Threshold
inline constexpr uint16_t kPeak1Threshold = 0x0184;     // Peak1_Threshold
inline constexpr uint16_t kPeak0MovingRoi = 0x0188;     // Peak0_EnMovingROI, 1 byte
inline constexpr uint16_t kPeak0AbsCoordinate = 0x0189; // Peak0_EnAbsCoordinate, 1 byte
inline constexpr uint16_t kPeak1AbsCoordinate = 0x018A; // Peak1_EnAbsCoordinate, 1 byte
inline constexpr uint16_t kPeak0AbsBase = 0x018C;       // Peak0_AbsCoordinateBase
inline constexpr uint16_t kPeak1AbsBase = 0x0190;       // Peak1_AbsCoordinateBase
inline constexpr uint16_t kMroiEnable = 0x0194;         // MROI.Enable, 1 byte
inline constexpr uint16_t kTriggerSource = 0x0198;      // Trigger.Source, 1 byte
inline constexpr uint16_t kCameraName = 0x0200;         // CameraName, 32 bytes
inline constexpr uint16_t kNameLength = 32;
} // namespace reg

} // namespace simulators::cam3d
