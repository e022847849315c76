// Typed property reads and writes on a port: a token for the name, the type check, the transfer,
// and failures told with the operation, port and name.
#include "port_access.h"

#include "acquire/error.h"
#include "camera/device_access.h"
#include "vz3dcamera/errors.h"

namespace vz3dcam::impl {

namespace {

// Looks the name up on the port and throws when the library gives token 0, so the type check and
// the transfer that follow work only on a token that was found. `operation` goes into the failure
// text and nowhere else.
PropertyToken Token(int32_t port, const char* name, const char* operation) {
    const PropertyToken token = vzProperty_ParseName(port, name);
    if (token == 0)
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Error on %s on port %i, invalid token %s", operation,
                           port, name);
    return token;
}

// These types travel in the integer member of VZValue. VZ_FLOAT and whatever else is not listed
// falls to the default and is refused, so PortGetInt and PortSetInt do not touch the wrong member.
bool IsNumeric(int32_t type) {
    switch (type) {
    case VZ_INT:
    case VZ_BOOL:
    case VZ_MODE:
    case VZ_REGISTER:
    case VZ_COMMAND:
    case VZ_UINT:
        return true;
    default:
        return false;
    }
}

// The property's type when `accepted` takes it; otherwise the wrong-type failure.
int32_t CheckedType(int32_t port, PropertyToken token, const char* name, const char* operation,
                    bool (*accepted)(int32_t)) {
    // The result is not tested as a status: a value that `accepted` does not take ends as the
    // wrong-type failure, with that value in the text.
    const int32_t type = vzProperty_GetType(port, token);
    if (!accepted(type))
        throw orv3d::Error(VZ3DCAM_E_FAILURE,
                           "Error on %s on port %i, wrong type %i for the property %s", operation,
                           port, type, name);
    // The writers need the type itself, to label the value they send.
    return type;
}

bool IsFloat(int32_t type) {
    return type == VZ_FLOAT;
}

// Only negative statuses throw. Zero and positive warnings go back to the caller, and `text` is
// passed as an argument of "%s", so it is not read as a format.
int32_t Checked(StatusCode status, const char* text) {
    if (status < 0)
        throw VZLibError(status, "%s", text);
    return status;
}

} // namespace

int32_t PortGetInt(int32_t port, const char* name, int32_t* out) {
    const PropertyToken token = Token(port, name, "GetCameraPropertyI");
    CheckedType(port, token, name, "GetCameraPropertyI", IsNumeric);
    VZValue value{};
    // Checked throws before `*out` is assigned, so a failed read leaves the caller's variable as
    // it was.
    const int32_t s = Checked(vzDevice_GetProperty(port, token, &value),
                              "Error on GetCameraPropertyI, failed vzDevice_GetProperty");
    *out = value.value.i;
    return s;
}

int32_t PortGetFloat(int32_t port, const char* name, float* out) {
    const PropertyToken token = Token(port, name, "GetCameraPropertyF");
    CheckedType(port, token, name, "GetCameraPropertyF", IsFloat);
    VZValue value{};
    // As in the integer read, `*out` is written only after the status has passed.
    const int32_t s = Checked(vzDevice_GetProperty(port, token, &value),
                              "Error on GetCameraPropertyF, failed vzDevice_GetProperty");
    *out = value.value.f;
    return s;
}

int32_t PortGetText(int32_t port, const char* name, char* buffer, int32_t size) {
    // Text goes without a type check: the token is enough, and the library is left to accept or
    // refuse the property's type.
    const PropertyToken token = Token(port, name, "GetCameraPropertyS");
    return Checked(vzDevice_GetProperty_String(port, token, buffer, size),
                   "Error on GetCameraPropertyS, failed vzDevice_GetProperty");
}

int32_t PortSetInt(int32_t port, const char* name, int32_t value) {
    const PropertyToken token = Token(port, name, "SetCameraPropertyI");
    VZValue v{};
    // The value carries the property's own type, for example VZ_MODE for a mode, and not VZ_INT
    // for every integer write.
    v.type = CheckedType(port, token, name, "SetCameraPropertyI", IsNumeric);
    v.value.i = value;
    return Checked(vzDevice_SetProperty(port, token, &v),
                   "Error on SetCameraPropertyI, failed vzDevice_SetProperty");
}

int32_t PortSetFloat(int32_t port, const char* name, float value) {
    const PropertyToken token = Token(port, name, "SetCameraPropertyF");
    VZValue v{};
    // IsFloat has passed by now, so the type stored here is VZ_FLOAT and the `f` member is the one
    // to fill.
    v.type = CheckedType(port, token, name, "SetCameraPropertyF", IsFloat);
    v.value.f = value;
    return Checked(vzDevice_SetProperty(port, token, &v),
                   "Error on SetCameraPropertyF, failed vzDevice_SetProperty");
}

int32_t PortSetText(int32_t port, const char* name, const char* value) {
    const PropertyToken token = Token(port, name, "SetCameraPropertyS");
    return Checked(vzDevice_SetProperty_String(port, token, value),
                   "Error on SetCameraPropertyS, failed vzDevice_SetProperty_String");
}

} // namespace vz3dcam::impl
