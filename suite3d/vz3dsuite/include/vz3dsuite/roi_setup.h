#pragma once
// The arithmetic of the region-of-interest setup: how a rectangle drawn in the live view is
// clipped to the frame (with two peaks the peak-1 window follows two rows below the peak-0
// window), which window leaving the setup writes, and the message when the camera adjusted it.
//
// Any thread (pure functions).
#include <functional>
#include <string>

#include "vz3dsuite/camera_geometry.h"

namespace vz3dsuite {

// The outcome of one drawn rectangle.
struct RoiDrawing {
    bool taken = false;     // false: ignored (it starts in the frame's last column or row)
    CameraGeometry peak0;   // the main frame's new geometry
    CameraGeometry peak1;   // its new peak-1 window
    bool showPeak1 = false; // the peak-1 outline is drawn too
};

// `drawn` from the live view; `current` the frame's geometry (its roiPeak1 tells which window is
// drawn), `peak1` its peak-1 window, `limits` the camera's ROI limits, `peaks` the setup's peak
// count, the live frame's size.
RoiDrawing ClipDrawnRoi(const CameraGeometry& drawn, const CameraGeometry& current,
                        const CameraGeometry& peak1, const CameraGeometry& limits, int32_t peaks,
                        int32_t frameWidth, int32_t frameHeight);

// What leaving the setup writes: under 12 columns the window is widened to 12; also under 4
// rows it becomes the whole ROI limits (read through `readLimits` only then) and the outline
// goes.
struct RoiToWrite {
    CameraGeometry wanted;  // as drawn (setup and outline flags cleared when whole)
    CameraGeometry written; // what goes to the camera
};
RoiToWrite RoiOnLeaving(const CameraGeometry& geometry,
                        const std::function<CameraGeometry()>& readLimits);

// "The camera updated the ROI to allowed values: ..." when the camera's window differs from the
// one wanted; empty otherwise.
std::string RoiUpdatedMessage(const CameraGeometry& accepted, const CameraGeometry& wanted);

} // namespace vz3dsuite
