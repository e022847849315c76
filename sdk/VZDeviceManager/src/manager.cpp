// The device manager: one device and one repository sharing the device's camera.
#include "VZDeviceManager/VZDeviceManager.h"

#include "VZDeviceManager/VZCameraDevice.h"
#include "VZDeviceManager/VZCameraRepository.h"

struct VZDeviceManagerBlock {
    VZCameraDevice device;
    VZCameraRepository repository;
};

VZDeviceManager::VZDeviceManager() : block_(new VZDeviceManagerBlock) {
    block_->repository.setCamera(block_->device.getCamera());
    block_->device.setLogName("VZCameraDevice.txt");
}

// The device, the repository and the camera live until the process ends.
VZDeviceManager::~VZDeviceManager() = default;

ICameraDevice* VZDeviceManager::getCameraDevice() {
    return &block_->device;
}

ICameraRepository* VZDeviceManager::getCameraRepository() {
    return &block_->repository;
}
