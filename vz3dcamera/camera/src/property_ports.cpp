// The GigE and camera-access implementations of a camera's property port.
#include "property_ports.h"

#include "grabber.h"
#include "port_access.h"

namespace vz3dcam::impl {

// The GigE calls hand the name on without a type check of their own; status and exceptions come
// straight from the grabber.
int32_t GigePropertyPort::GetInt(const char* name, int32_t* out) {
    return grabber_.get_genicam_i(name, out);
}
int32_t GigePropertyPort::GetFloat(const char* name, float* out) {
    return grabber_.get_genicam_f(name, out);
}
int32_t GigePropertyPort::GetText(const char* name, char* buffer, int32_t size) {
    // `size` must not be negative: the cast would turn -1 into the largest unsigned value and so
    // announce a huge buffer.
    return grabber_.get_genicam_s(name, buffer, static_cast<unsigned int>(size));
}
int32_t GigePropertyPort::SetInt(const char* name, int32_t value) {
    return grabber_.set_genicam_i(name, value);
}
int32_t GigePropertyPort::SetFloat(const char* name, float value) {
    return grabber_.set_genicam_f(name, value);
}
int32_t GigePropertyPort::SetText(const char* name, const char* value) {
    return grabber_.set_genicam_s(name, value);
}

// The type rules of port_access apply from here on: an integer read of a float property throws
// before anything is transferred.
int32_t GrabberPropertyPort::GetInt(const char* name, int32_t* out) {
    return PortGetInt(port_, name, out);
}
int32_t GrabberPropertyPort::GetFloat(const char* name, float* out) {
    return PortGetFloat(port_, name, out);
}
int32_t GrabberPropertyPort::GetText(const char* name, char* buffer, int32_t size) {
    return PortGetText(port_, name, buffer, size);
}
// The value is sent under the type the property reports, so one call serves integers, modes and
// commands.
int32_t GrabberPropertyPort::SetInt(const char* name, int32_t value) {
    return PortSetInt(port_, name, value);
}
int32_t GrabberPropertyPort::SetFloat(const char* name, float value) {
    return PortSetFloat(port_, name, value);
}
// Text is the one kind of write on a port that goes without a type check.
int32_t GrabberPropertyPort::SetText(const char* name, const char* value) {
    return PortSetText(port_, name, value);
}

} // namespace vz3dcam::impl
