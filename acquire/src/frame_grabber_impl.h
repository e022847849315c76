#pragma once
// The grabber object behind an orv3d::core::FrameGrabber* handle.
#include <string>

#include "acquire/fgd_driver.h"
#include "acquire/refcount.h"
#include "platform/dynload.h"

namespace orv3d::core {

class FrameGrabber final : public RefCount {
public:
    // Loads the driver file, binds its entry points and runs its init. Throws orv3d::Error.
    FrameGrabber(const char* path, const char* config);
    // Freezes and releases the driver, then unloads its file.
    ~FrameGrabber() override;

    platform::dynload::ModuleHandle module = nullptr;
    void* driver_handle = nullptr;
    FgdDriver driver;
};

} // namespace orv3d::core
