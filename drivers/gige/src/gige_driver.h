#pragma once
// The GigE driver's internal interface: one object per driver handle, made by `init` and destroyed
// by `release`. Two implementations stand behind it (kind 0 on the vAZI layer, kind 1 on the
// maker's camera library); the exports reach them only through this interface.
#include <cstdint>
#include <string>

#include "acquire/frame.h"

namespace orv3d::core::driver {

class IGigEDriver {
public:
    virtual int getDriverKind() = 0;
    virtual ~IGigEDriver() = default;
    virtual int connect(const std::string& configuration) = 0;
    virtual void freeze() = 0;
    virtual void grab() = 0;
    // 0 when a frame is queued or could be assembled, -16 otherwise; fills the record.
    virtual int wait(uint32_t timeout_ms, orv3d_error* err) = 0;
    virtual orv3d::core::Frame* getFrame() = 0;
    virtual int getLostFramesCounter() = 0;
    virtual int getGenICamFeatureS(const std::string& name, char* buffer, int size) = 0;
    virtual int getGenICamFeatureI(const std::string& name, int* out) = 0;
    virtual int getGenICamFeatureF(const std::string& name, float* out) = 0;
    virtual int setGenICamFeatureS(const std::string& name, const std::string& value) = 0;
    virtual int setGenICamFeatureI(const std::string& name, int value) = 0;
    virtual int setGenICamFeatureF(const std::string& name, float value) = 0;
    virtual uint64_t getHwTimestamp() = 0;
    virtual bool isCameraConnected() = 0;
    virtual int getReconnectionsCount() = 0;
    virtual int showDeviceWindow() = 0;
    virtual int saveConfigFile(const std::string& path) = 0;
    virtual int loadConfigFile(const std::string& path) = 0;

    // The part of destruction that may fail (run by `release` before the object is freed).
    virtual void disconnect() = 0;
};

} // namespace orv3d::core::driver
