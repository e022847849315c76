#pragma once
// Names for the status codes the framework produces; the texts are in vzGetErrorString.
#include <cstdint>

namespace camera::status {

constexpr int32_t kOk = 0;
constexpr int32_t kHeaderCorrupted = 4;
constexpr int32_t kFirmwareNewer = 5;
constexpr int32_t kAffectedOther = 6;
constexpr int32_t kInactive = 7;
constexpr int32_t kAllReset = 32;
constexpr int32_t kBaudNotSupported = 50;
constexpr int32_t kUnsupportedCommand = 64;
constexpr int32_t kGenericFailure = -1024;
constexpr int32_t kNotAcknowledged = -1023;
constexpr int32_t kBadReturnCode = -1022;
constexpr int32_t kCrcError = -1021;
constexpr int32_t kPortOpenFailed = -1020;
constexpr int32_t kTimeout = -1019;
constexpr int32_t kFrameError = -1018;
constexpr int32_t kOverrun = -1017;
constexpr int32_t kNotInRevision = -1016;
constexpr int32_t kNoMemory = -1008;
constexpr int32_t kUnknownProperty = -1000;
constexpr int32_t kAccessError = -999;
constexpr int32_t kTypeMismatch = -998;
constexpr int32_t kSizeMismatch = -997;
constexpr int32_t kUnknownType = -996;
constexpr int32_t kHandlerMissing = -995;
constexpr int32_t kInvalidRange = -994;
constexpr int32_t kCameraError = -990; // reported by the text-command camera; no text of its own
constexpr int32_t kUnsupportedModel = -900;

// Failures of the serial port itself, the port library's codes (platform/serlink.h): the device
// went away, the port is not open, the port is not in the list. No retry on the line mends them,
// so the links and the restart wait pass them on at once and unchanged, and the message can tell
// the port's own reason rather than a time-out or a bad answer.
constexpr int32_t kDeviceGone = -9;
constexpr int32_t kPortNotOpen = -2;
constexpr int32_t kNoSuchPort = -1;
constexpr bool port_lost(int32_t s) {
    return s == kDeviceGone || s == kPortNotOpen || s == kNoSuchPort;
}

} // namespace camera::status
