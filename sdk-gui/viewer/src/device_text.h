// The device's own description of a result code.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"

#include <QString>

namespace vzviewer {

struct DeviceErrorText {
    QString name;
    QString description;
};

// The device bounds its texts (names up to 42, descriptions up to 119 characters), which fits
// these buffers.
DeviceErrorText describeError(ICameraDevice& device, int code);
// The description of the device's last result code.
QString lastErrorText(ICameraDevice& device);

} // namespace vzviewer
