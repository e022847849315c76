// Port and device calls common to every link variant.
#include "camera/framework.h"
#include "platform/serlink.h"

#include <cstdio>

// Passes port queries straight to the port library and serves the few calls that need only a
// port's device record, which give null or 0 when no device is open.
VZ_C_API StatusCode vzPortInit(int* count) {
    return PortInit(count);
}

VZ_C_API StatusCode vzPortInfo(int port, char* manufacturer, int* manufacturer_length, char* name,
                               int* name_length, int* version, int* type) {
    return PortInfo(port, manufacturer, manufacturer_length, name, name_length, version, type);
}

VZ_C_API StatusCode vzGetBaudRate(int port, int* baud) {
    return GetComBaudRate(port, baud);
}

// Returns the replaced callback so that the caller can put it back later; null also means that no
// device is open.
VZ_C_API FeedbackCallback vzSetFeedback(int port, FeedbackCallback callback) {
    DeviceRecord* r = camera::device_record(port);
    if (!r)
        return nullptr;
    const FeedbackCallback previous = r->feedback;
    r->feedback = callback;
    return previous;
}

VZ_C_API PropertyToken vzDevice_GetRoot(int port) {
    const DeviceRecord* r = camera::device_record(port);
    return r ? r->root : 0;
}

VZ_C_API const char* vzDeviceGetDllVersion(int, int* major, int* minor) {
    struct Text {
        char text[16];
        Text() { std::snprintf(text, sizeof text, "%d", 0); }
    };
    // Static, so the returned text "0" stays valid after the call.
    static const Text build;
    if (major)
        *major = 2;
    if (minor)
        *minor = 50;
    return build.text;
}
