#pragma once
// The few camera-access calls the peak finder makes to read a camera's configuration, behind an
// interface so that the tests can put an in-memory camera in place of the camera-access library.
#include <cstdint>

#include "camera/device_access.h"

namespace orv3d::vzxpeakfinder {

class CameraAccess {
public:
    virtual ~CameraAccess() = default;
    // The token of a dotted property name; 0 when there is no such property.
    virtual PropertyToken parseName(int port, const char* name) = 0;
    // The property's PropertyType.
    virtual int32_t getType(int port, PropertyToken token) = 0;
    // The value; a negative status is a failure.
    virtual StatusCode getProperty(int port, PropertyToken token, VZValue* value) = 0;
    // The value as NUL-terminated text within `size`; a negative status is a failure.
    virtual StatusCode getPropertyString(int port, PropertyToken token, char* buffer, int size) = 0;
};

// The camera access the port functions use: the camera-access library unless replaced.
CameraAccess& CurrentCameraAccess();

// Replaces the camera access of the process (null brings back the camera-access library) and
// returns the one it replaced. For tests; not to be called while a port is being read.
CameraAccess* ReplaceCameraAccess(CameraAccess* access);

} // namespace orv3d::vzxpeakfinder
