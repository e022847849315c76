// The twelve camera operators: each reads its parameters, makes one call of the camera
// configuration library and answers 2, or 3 when the library answered an error. With low-level
// error output on, the library's error text of a non-zero answer is printed.
#include "VelzoraPackage/VelzoraPackage.h"
#include "service_calls.h"
#include "vzConfig/vzConfig.h"

using namespace velzora;

namespace {

// Room for the property name the string parameters are read into.
constexpr size_t kNameMemory = 1000;

// The error text of `port`, fetched always (which clears the library's last code) and printed
// for a non-zero answer when low-level error output is on.
void fetch_error_text(int32_t port, int32_t answer) {
    const char* text = vzGetErrorMsg(port);
    if (answer != 0 && HDoLowError != 0)
        IOPrintErrorMessage(text);
}

// Only a non-zero answer fetches the text.
void report(int32_t port, int32_t answer) {
    if (answer != 0)
        fetch_error_text(port, answer);
}

Herror answer(int32_t result) {
    return result < 0 ? H_FALSE : H_TRUE;
}

// Port and property name of the get operators.
Herror port_and_name(Hproc_handle proc, int32_t& port, const char*& name) {
    VZ_HCALL(proc, HPAllocStringMem(proc, kNameMemory));
    Hlong p = 0;
    VZ_HPASS(get_int(proc, 1, p));
    VZ_HPASS(get_string(proc, 2, name));
    port = to_int32(p);
    return H_TRUE;
}

// The get operators: the property of the port by name with `read`; `put` writes the value
// unless the library answered an error.
template <class Read, class Put>
Herror get_property(Hproc_handle proc, Read read, Put put) {
    int32_t port = 0;
    const char* name = nullptr;
    VZ_HPASS(port_and_name(proc, port, name));
    const int32_t result = read(port, name);
    report(port, result);
    if (result < 0)
        return H_FALSE;
    return put();
}

} // namespace

Herror CIPvzGetVersion(Hproc_handle proc) {
    Hlong ignored = 0;
    VZ_HPASS(get_int(proc, 1, ignored));
    return put_string(proc, 1, vzGetVersion());
}

Herror CIPvzGetNumPort(Hproc_handle proc) {
    const int32_t ports = vzGetNumPort();
    if (ports < 0)
        return H_FALSE;
    return put_int(proc, 1, ports);
}

Herror CIPvzGetPortInfo(Hproc_handle proc) {
    Hlong port = 0;
    VZ_HPASS(get_int(proc, 1, port));
    return put_string(proc, 1, vzGetPortInfo(to_int32(port)));
}

Herror CIPvzGetNumProperties(Hproc_handle proc) {
    Hlong port = 0;
    VZ_HPASS(get_int(proc, 1, port));
    const int32_t count = vzGetNumProperties(to_int32(port));
    if (count < 0)
        return H_FALSE;
    return put_int(proc, 1, count);
}

Herror CIPvzGetPropertyInfo(Hproc_handle proc) {
    Hlong port = 0, index = 0;
    VZ_HPASS(get_int(proc, 1, port));
    VZ_HPASS(get_int(proc, 2, index));
    const int32_t p = to_int32(port);
    const int32_t count = vzGetNumProperties(p);
    const char* name = "";
    int32_t type = -1, flags = -1;
    if (index >= 0 && index < count)
        name = vzGetPropertyInfo(p, static_cast<int32_t>(index), &type, &flags);
    VZ_HPASS(put_string(proc, 1, name));
    VZ_HPASS(put_int(proc, 2, type));
    return put_int(proc, 3, flags);
}

Herror CIPvzOpenPort(Hproc_handle proc) {
    Hlong port = 0, flag = 0;
    VZ_HPASS(get_int(proc, 1, port));
    VZ_HPASS(get_int(proc, 2, flag));
    const int32_t p = to_int32(port);
    const int32_t result = vzOpenPort(p, flag != 0 ? 1 : 0);
    report(p, result);
    return answer(result);
}

Herror CIPvzClosePort(Hproc_handle proc) {
    Hlong port = 0;
    VZ_HPASS(get_int(proc, 1, port));
    const int32_t p = to_int32(port);
    const int32_t result = vzClosePort(p);
    fetch_error_text(p, result);
    return answer(result);
}

Herror CIPvzInitUsb(Hproc_handle proc) {
    VZ_HCALL(proc, HPAllocStringMem(proc, kNameMemory));
    const char* ignored = nullptr;
    VZ_HPASS(get_string(proc, 1, ignored));
    return answer(vzInitUsb());
}

Herror CIPvzSetCameraProperty(Hproc_handle proc) {
    VZ_HCALL(proc, HPAllocStringMem(proc, kNameMemory));
    Hlong port = 0;
    const char* name = nullptr;
    Hcpar value;
    VZ_HPASS(get_int(proc, 1, port));
    VZ_HPASS(get_string(proc, 2, name));
    VZ_HPASS(get_any(proc, 3, value));
    const int32_t p = to_int32(port);
    int32_t result = 0;
    switch (value.type) {
    case H_REAL_PAR:
        result = vzSetCameraPropertyF(p, name, static_cast<float>(value.par.d));
        break;
    case H_INT_PAR:
        result = vzSetCameraPropertyI(p, name, to_int32(value.par.l));
        break;
    default:
        result = vzSetCameraPropertyS(p, name, value.par.s);
        break;
    }
    fetch_error_text(p, result);
    return answer(result);
}

Herror CIPvzGetCameraPropertyF(Hproc_handle proc) {
    float value = 0.0f;
    return get_property(
        proc,
        [&](int32_t port, const char* name) {
            return vzGetCameraPropertyFloat(port, name, &value);
        },
        [&] { return put_real(proc, 1, value); });
}

Herror CIPvzGetCameraPropertyI(Hproc_handle proc) {
    int32_t value = 0;
    return get_property(
        proc,
        [&](int32_t port, const char* name) { return vzGetCameraPropertyInt(port, name, &value); },
        [&] { return put_int(proc, 1, value); });
}

Herror CIPvzGetCameraPropertyS(Hproc_handle proc) {
    char value[1000];
    return get_property(
        proc,
        [&](int32_t port, const char* name) {
            return vzGetCameraPropertyS(port, name, value, sizeof value);
        },
        [&] { return put_string(proc, 1, value); });
}
