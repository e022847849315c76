#pragma once
// The package's 15 operators as they must be registered, written out independently of the
// table the package is generated from.
#include <cstdint>

namespace velzora_test {

struct ExpectedOperator {
    const char* name;
    const char* cName;
    int32_t iconicIn, iconicOut, controlIn, controlOut;
    const char* inTypes;
    const char* outTypes;
    bool exported; // the camera operators are also exported by their C name
};

inline constexpr ExpectedOperator kExpected[15] = {
    {"detect_laser_line", "CIPDetectLaserLine", 1, 2, 2, 0, "is", "", false},
    {"vz_kr_demod_color", "CIPvzKRDemodColor", 1, 1, 0, 0, "", "", false},
    {"vz_kr_demod", "CIPvzKRDemod", 1, 1, 0, 0, "", "", false},
    {"vz_get_camera_property_s", "CIPvzGetCameraPropertyS", 0, 0, 2, 1, "is", "s", true},
    {"vz_get_camera_property_i", "CIPvzGetCameraPropertyI", 0, 0, 2, 1, "is", "i", true},
    {"vz_get_camera_property_f", "CIPvzGetCameraPropertyF", 0, 0, 2, 1, "is", "f", true},
    {"vz_set_camera_property", "CIPvzSetCameraProperty", 0, 0, 3, 0, "isf", "", true},
    {"vz_init_usb", "CIPvzInitUsb", 0, 0, 1, 0, "s", "", true},
    {"vz_close_port", "CIPvzClosePort", 0, 0, 1, 0, "i", "", true},
    {"vz_open_port", "CIPvzOpenPort", 0, 0, 2, 0, "ii", "", true},
    {"vz_get_property_info", "CIPvzGetPropertyInfo", 0, 0, 2, 3, "ii", "sii", true},
    {"vz_get_num_properties", "CIPvzGetNumProperties", 0, 0, 1, 1, "i", "i", true},
    {"vz_get_port_info", "CIPvzGetPortInfo", 0, 0, 1, 1, "i", "s", true},
    {"vz_get_num_port", "CIPvzGetNumPort", 0, 0, 0, 1, "", "i", true},
    {"vz_get_version", "CIPvzGetVersion", 0, 0, 1, 1, "i", "s", true},
};

} // namespace velzora_test
