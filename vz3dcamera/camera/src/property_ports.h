#pragma once
// The two ways a camera's properties are reached by name: the GigE driver's feature functions,
// and the camera-access library on the port of a camera behind a frame grabber. The names given
// are those the interface knows (the camera translates the caller's names first); each call
// returns the interface's status or throws with the text of the operation that failed.
//
// One thread at a time per camera, as for the camera that owns the port.
#include <cstdint>

namespace orv3d {
class GigeFrameGrabber;
}

namespace vz3dcam::impl {

class PropertyPort {
public:
    virtual ~PropertyPort() = default;

    virtual int32_t GetInt(const char* name, int32_t* out) = 0;
    virtual int32_t GetFloat(const char* name, float* out) = 0;
    virtual int32_t GetText(const char* name, char* buffer, int32_t size) = 0;
    virtual int32_t SetInt(const char* name, int32_t value) = 0;
    virtual int32_t SetFloat(const char* name, float value) = 0;
    virtual int32_t SetText(const char* name, const char* value) = 0;
};

// The features of a GigE camera, through its driver; the grabber outlives the port.
class GigePropertyPort final : public PropertyPort {
public:
    explicit GigePropertyPort(orv3d::GigeFrameGrabber& grabber) : grabber_(grabber) {}

    int32_t GetInt(const char* name, int32_t* out) override;
    int32_t GetFloat(const char* name, float* out) override;
    int32_t GetText(const char* name, char* buffer, int32_t size) override;
    int32_t SetInt(const char* name, int32_t value) override;
    int32_t SetFloat(const char* name, float value) override;
    int32_t SetText(const char* name, const char* value) override;

private:
    orv3d::GigeFrameGrabber& grabber_;
};

// The properties of a camera on a camera-access port (port_access.h: token, type check,
// transfer).
class GrabberPropertyPort final : public PropertyPort {
public:
    explicit GrabberPropertyPort(int32_t port) : port_(port) {}

    int32_t GetInt(const char* name, int32_t* out) override;
    int32_t GetFloat(const char* name, float* out) override;
    int32_t GetText(const char* name, char* buffer, int32_t size) override;
    int32_t SetInt(const char* name, int32_t value) override;
    int32_t SetFloat(const char* name, float value) override;
    int32_t SetText(const char* name, const char* value) override;

private:
    int32_t port_;
};

} // namespace vz3dcam::impl
