// A result code's name and description, and the last error's text, from the device.
#include "device_text.h"

namespace vzviewer {

DeviceErrorText describeError(ICameraDevice& device, int code) {
    char name[128] = {};
    char description[256] = {};
    device.getErrorString(code, name, description);
    return {QString::fromLocal8Bit(name), QString::fromLocal8Bit(description)};
}

QString lastErrorText(ICameraDevice& device) {
    return describeError(device, device.getLastError()).description;
}

} // namespace vzviewer
