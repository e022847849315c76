// Reading and writing the window and peak windows of each camera type within the camera's limits,
// the limits of the ROI setup, and whether a camera delivers 3D or 2D data.
#include "vz3dsuite/camera_geometry.h"

#include <algorithm>
#include <string>

#include "vz3dcam/camera.h"

namespace vz3dsuite {

namespace {

// Moves a camera's window settings between its named properties and a CameraGeometry, with a
// separate path for each camera type. read_geometry fills the structure and write_geometry sends
// it back, mode and trigger source first, then the windows, nearly all through SetWithinLimits,
// which clamps against limits read at that moment. get_roi_limits builds the largest geometry for
// the ROI setup without changing the camera. The last two functions judge the kind of data by
// interface and detector mode.
constexpr int32_t kFileInterface = 2;

// A limit child ("Min", "Max") of a property; false when the property has none.
bool ReadLimit(vz3dcam::Camera& camera, const char* name, const char* limit, int32_t& out) {
    // Builds names such as "Window.W.Max". Any exception counts as no limit, so the caller then
    // writes without that bound.
    try {
        camera.get_property_i((std::string(name) + "." + limit).c_str(), out);
        return true;
    } catch (...) {
        return false;
    }
}

// Writes `value` kept within the property's own limits: a window derived from another (the 2D
// rows after a 3D window that ends at the sensor's last row) may lie one past them.
void SetWithinLimits(vz3dcam::Camera& camera, const char* name, int32_t value) {
    // Limits are read anew for each write, since an earlier write may have moved them. With Max
    // 1023 a value of 1025 becomes 1023. Min is applied last and wins if the two conflict.
    int32_t limit = 0;
    if (ReadLimit(camera, name, "Max", limit))
        value = std::min(value, limit);
    if (ReadLimit(camera, name, "Min", limit))
        value = std::max(value, limit);
    camera.set_property_i(name, value);
}

void ReadTail(vz3dcam::Camera& camera, CameraGeometry& g) {
    g.mode = camera.get_property_i("PeakDetector.Mode");
    g.triggerSource = camera.get_property_i("Trigger.Source");
}

// Called before any window is written; if it throws, the windows keep their old values.
void WriteHead(vz3dcam::Camera& camera, const CameraGeometry& g) {
    camera.set_property_i("PeakDetector.Mode", g.mode);
    camera.set_property_i("Trigger.Source", g.triggerSource);
}

// Types 2 to 5: the window, then the peak windows (mode 0: the window rows once more).
void WritePeakTypes(vz3dcam::Camera& camera, const CameraGeometry& g, bool secondPeak) {
    WriteHead(camera, g);
    SetWithinLimits(camera, "Window.W", g.width);
    SetWithinLimits(camera, "Window.X", g.x);
    SetWithinLimits(camera, "Window.H", g.height);
    SetWithinLimits(camera, "Window.Y", g.y);
    // In this mode the peak windows are left as they are, whatever g holds for them.
    if (g.mode == 0) {
        SetWithinLimits(camera, "Window.H", g.height);
        SetWithinLimits(camera, "Window.Y", g.y);
        return;
    }
    SetWithinLimits(camera, "Peak0.3DH", g.height);
    SetWithinLimits(camera, "Peak0.3DY", g.y);
    if (!secondPeak)
        return;
    // The 2D row lies one past the row that follows the 3D window: y 100 and height 50 cover rows
    // 100 to 149, and 151 is written.
    SetWithinLimits(camera, "Peak0.2DY", g.y + g.height + 1);
    SetWithinLimits(camera, "Peak1.3DH", g.peak1Height);
    SetWithinLimits(camera, "Peak1.3DY", g.peak1Start);
    SetWithinLimits(camera, "Peak1.2DY", g.peak1Start + g.peak1Height + 1);
}

} // namespace

// An unknown type returns the default geometry with its port unset, so the port is filled in only
// after a complete read.
CameraGeometry read_geometry(vz3dcam::Camera& camera) {
    CameraGeometry g;
    const int32_t type = camera.get_type();
    switch (type) {
    case 0:
        g.x = camera.get_property_i("Window.X");
        g.y = camera.get_property_i("Window.Y");
        g.width = camera.get_property_i("Window.W");
        g.height = camera.get_property_i("Window.H");
        g.sensorOffset = g.y;
        g.sensorHeight = g.height;
        g.multiRoi = camera.get_property_i("MROI.Enable") != 0;
        ReadTail(camera, g);
        break;
    case 1:
        g.x = camera.get_property_i("Window.X");
        g.width = camera.get_property_i("Window.W");
        g.y = camera.get_property_i("Window.Y");
        g.height = camera.get_property_i("Window_H");
        g.sensorOffset = g.y;
        g.sensorHeight = g.height;
        ReadTail(camera, g);
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        g.x = camera.get_property_i("Window.X");
        g.width = camera.get_property_i("Window.W");
        // For these types the rows come from the first peak window, not from Window.Y and
        // Window.H; the sensor's rows are read separately below.
        g.y = camera.get_property_i("Peak0.3DY");
        g.height = camera.get_property_i("Peak0.3DH");
        // Types 4 and 5 have no second peak here, matching the false passed to WritePeakTypes;
        // their peak1 members keep their defaults.
        if (type <= 3) {
            g.peak1Start = camera.get_property_i("Peak1.3DY");
            g.peak1Height = camera.get_property_i("Peak1.3DH");
        }
        g.sensorOffset = camera.get_property_i("OffsetY");
        g.sensorHeight = camera.get_property_i("Height");
        ReadTail(camera, g);
        break;
    default:
        return g;
    }
    g.port = camera.port();
    return g;
}

// The sensor rows and the port in g are not written, and an unknown type writes nothing.
void write_geometry(vz3dcam::Camera& camera, const CameraGeometry& g) {
    switch (camera.get_type()) {
    case 0:
        WriteHead(camera, g);
        camera.set_property_i("MROI.Enable", g.multiRoi ? 1 : 0);
        SetWithinLimits(camera, "Window.X", g.x);
        SetWithinLimits(camera, "Window.Y", g.y);
        SetWithinLimits(camera, "Window.W", g.width);
        SetWithinLimits(camera, "Window.H", g.height);
        break;
    case 1: {
        WriteHead(camera, g);
        SetWithinLimits(camera, "Window.H", g.height);
        SetWithinLimits(camera, "Window.Y", g.y);
        // Read outside the try block, so a failure here reaches the caller, while a refused column
        // window does not undo the rows already written.
        const int32_t minimum = camera.get_property_i("Window.W.Min");
        // The camera may refuse the column window; what it keeps stands.
        try {
            SetWithinLimits(camera, "Window.W", std::max(g.width, minimum));
            SetWithinLimits(camera, "Window.X", g.x);
        } catch (...) {
        }
        break;
    }
    case 2:
    case 3:
        WritePeakTypes(camera, g, true);
        break;
    case 4:
    case 5:
        WritePeakTypes(camera, g, false);
        break;
    default:
        break;
    }
}

// Position, mode, trigger source and multi-ROI are fixed values, not the camera's current ones.
// The second peak's limits are filled in only for types 2 and 3 with peaks equal to 2.
CameraGeometry get_roi_limits(vz3dcam::Camera& camera, int32_t peaks) {
    CameraGeometry g;
    const int32_t type = camera.get_type();
    if (type < 0 || type > 5)
        return g;
    g.x = 0;
    g.y = 0;
    switch (type) {
    case 0:
        g.width = 1024;
        g.height = 1024;
        break;
    case 1:
        g.width = camera.get_property_i("Window.W.Max");
        g.height = camera.get_property_i("Window_H.Max");
        break;
    case 2:
    case 3:
        g.width = camera.get_property_i("Window.W.Max");
        g.height = camera.get_property_i("Peak0.3DH.Max");
        if (peaks == 2) {
            const int32_t heightMax = camera.get_property_i("HeightMax");
            // With a first-peak maximum of 500 and HeightMax 1088, the second peak starts at 502
            // and gets 577 rows, so start plus height is 1079, HeightMax less 9.
            g.peak1Start = g.height + 2;
            g.peak1Height = heightMax - 9 - g.peak1Start;
            g.sensorHeight = heightMax - 10;
        }
        break;
    // Only types 4 and 5 arrive here, because others were returned above.
    default:
        g.width = camera.get_property_i("Window.W.Max");
        g.height = camera.get_property_i("Peak0.3DH.Max");
        g.sensorHeight = camera.get_property_i("HeightMax") - 4;
        break;
    }
    g.multiRoi = false;
    g.triggerSource = 0;
    g.mode = 1;
    return g;
}

// Mode 1 counts as both 3D and 2D, mode 2 as 3D only and mode 0 as 2D only; other modes give
// neither.
bool delivers_3d(vz3dcam::Camera& camera) {
    if (camera.get_iface() == kFileInterface)
        return true;
    const int32_t mode = camera.get_property_i("PeakDetector_Mode");
    return mode == 1 || mode == 2;
}

bool delivers_2d(vz3dcam::Camera& camera) {
    // The file interface is answered before the mode is read, so it counts as delivering both
    // kinds.
    if (camera.get_iface() == kFileInterface)
        return true;
    const int32_t mode = camera.get_property_i("PeakDetector_Mode");
    return mode == 0 || mode == 1;
}

} // namespace vz3dsuite
