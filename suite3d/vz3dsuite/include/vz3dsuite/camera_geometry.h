#pragma once
// The camera window and peak-window record that the main frame, the camera dialogs and the live
// view exchange by value, and the per-type rules that read it from a 3D camera, write it back and
// give the limits of the region-of-interest setup (camera types 0 to 5, shown as F2 to F7).
//
// GUI thread, except the two delivery tests, which the grabber thread also calls on its own
// camera. Every camera call throws the exceptions of the client classes at the first failure.
#include <cstdint>

namespace vz3dcam {
class Camera;
}

namespace vz3dsuite {

struct CameraGeometry {
    int32_t x = 0;
    int32_t y = 0; // peak 0 window start on types 2 to 5
    int32_t width = 1024;
    int32_t height = 1024; // peak 0 window height on types 2 to 5
    int32_t peak1Start = 1011;
    int32_t peak1Height = 69;
    int32_t sensorOffset = 0;    // "OffsetY"; types 0 and 1: the window row start
    int32_t sensorHeight = 2048; // "Height"; types 0 and 1: the window height
    int32_t triggerSource = 0;
    int32_t port = -1; // -1 for file and GigE cameras
    int32_t mode = 0;  // "PeakDetector.Mode": 0 2D only, 1 2D and 3D, 2 3D only
    bool roiSetup = false;
    int32_t roiPeak1 = 0;
    bool multiRoi = false;
    bool showRoi = false;
    bool restoreMovingRoi = false;

    bool operator==(const CameraGeometry&) const = default;
};
static_assert(sizeof(CameraGeometry) == 56, "the record the windows exchange");

CameraGeometry read_geometry(vz3dcam::Camera& camera);
void write_geometry(vz3dcam::Camera& camera, const CameraGeometry& geometry);
CameraGeometry get_roi_limits(vz3dcam::Camera& camera, int32_t peaks);
bool delivers_3d(vz3dcam::Camera& camera);
bool delivers_2d(vz3dcam::Camera& camera);

} // namespace vz3dsuite
