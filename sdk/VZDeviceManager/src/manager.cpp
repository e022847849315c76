// The device manager: one device and one repository sharing the device's camera.
#include "VZDeviceManager/VZDeviceManager.h"

#include "VZDeviceManager/VZCameraDevice.h"
#include "VZDeviceManager/VZCameraRepository.h"

#include <mutex>
#include <vector>

struct VZDeviceManagerBlock {
    VZCameraDevice device;
    VZCameraRepository repository;
};

namespace {

// Every block stays reachable until the process ends: the managers never free them, as a
// device may still be in use by the time its manager goes.
void keep(VZDeviceManagerBlock* block) {
    static std::mutex mutex;
    static auto* blocks = new std::vector<VZDeviceManagerBlock*>;
    std::lock_guard lock(mutex);
    blocks->push_back(block);
}

} // namespace

VZDeviceManager::VZDeviceManager() : block_(new VZDeviceManagerBlock) {
    keep(block_);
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
