// The device manager: one camera device and one feature repository on one camera object.
// Both live until the process ends; the manager's accessors may be called from any thread.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"
#include "VZDeviceManager/ICameraRepository.h"
#include "platform/export.h"

struct VZDeviceManagerBlock;

class VZ_EXPORT VZDeviceManager {
public:
    VZDeviceManager();
    ~VZDeviceManager();
    VZDeviceManager(const VZDeviceManager&) = default;
    VZDeviceManager& operator=(const VZDeviceManager&) = default;

    ICameraDevice* getCameraDevice();
    ICameraRepository* getCameraRepository();

private:
    VZDeviceManagerBlock* block_;
};
