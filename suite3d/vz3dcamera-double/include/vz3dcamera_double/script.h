#pragma once
// A scripted double of the 3D camera interface: a library with the same vz3dcam_* exports as
// libvz3dcamera.so, for the failures the simulated devices cannot make (a port count that fails,
// a camera that fails one chosen call). A test program links it instead of the real library.
//
// Without a script every call succeeds: the port count is 2; cameras have a window of
// 1024 x 512 (image-file cameras the size they are given), type F4 (2), and deliver 8-bit
// frames made by the 3D surface library whose every sample is the frame's number (cut to a
// byte), counted from 1 by each fetch of a new frame; profiles, widths, qualities and line-scan
// rows hold that number too. Port and GigE cameras answer the integer, float and text properties
// set here; others fail as the real library's do ("invalid token").
//
// The script is process-wide and guarded by one lock; set it while no other thread calls the
// library.
#include <cstdint>
#include <string>

#include "platform/export.h"

namespace vz3dcam_double {

// What a scripted failure writes into the caller's record.
struct Failure {
    int32_t vzlib_code = 0; // a camera-access status, or 0
    int32_t code = -1101;   // the inner code (-16 time-out, -51 transient loss, ...)
    std::string message;    // the inner text
};

// The next `times` calls of `function` (its exported name, "vz3dcam_get_num_ports") fail with
// `failure`, without doing anything else.
VZ_EXPORT void FailNext(const std::string& function, const Failure& failure, int times = 1);

VZ_EXPORT void SetPortCount(int32_t count);
// The window and type of port and GigE cameras created later.
VZ_EXPORT void SetCameraWindow(int32_t width, int32_t height, int32_t type);

// Properties of port and GigE cameras. An integer write outside the values of the integers
// named "<name>.Min" and "<name>.Max", where those are set, fails ("Invalid value range").
VZ_EXPORT void SetIntProperty(const std::string& name, int32_t value);
VZ_EXPORT void SetFloatProperty(const std::string& name, float value);
VZ_EXPORT void SetTextProperty(const std::string& name, const std::string& value);
// The value last written or set; 0 when the property has none.
VZ_EXPORT int32_t IntProperty(const std::string& name);

// How often `function` was called, failed calls included.
VZ_EXPORT int Calls(const std::string& function);
// Cameras alive (created and not released to a count of 0).
VZ_EXPORT int LiveCameras();

// The frame stream of every camera: `count` more waits succeed (all waits succeed until this is
// first called). A wait with none left waits on the process clock (platform/clock) for its
// time-out and fails with the time-out code (-16) unless frames are added meanwhile.
VZ_EXPORT void AddFrames(int64_t count);
// `count` waits left from now on; negative: an endless stream again.
VZ_EXPORT void SetFramesLeft(int64_t count);
// Waits that succeeded so far (frames the stream gave out).
VZ_EXPORT int64_t FramesTaken();
// The profile length every camera reports from now on; 0: the one its window gives.
VZ_EXPORT void SetProfileLength(int32_t length);

// Everything back to the defaults; cameras still alive stay valid.
VZ_EXPORT void Reset();

} // namespace vz3dcam_double
