#pragma once
// Small helpers of the model handlers: typed reads and writes of tree properties through the
// framework, the inactive flag of a property, and the early return on a failed call. Plain
// functions over the framework's calls; they keep no state.
#include "camera/framework.h"

#include <initializer_list>

namespace models {

// What a token of a property that the model's tree lacks holds: it names no record, so a read or
// write through it fails with -1000 and an inactive flag set through it changes nothing.
constexpr PropertyToken kNoProperty = 0xF0000000u;

// Reads a property's integer value; the framework's result (negative on failure).
inline StatusCode read_int(int port, PropertyToken token, int32_t* out) {
    VZValue v{};
    const StatusCode s = vzDevice_GetProperty(port, token, &v);
    if (s >= 0)
        *out = v.value.i;
    return s;
}

// Reads a property's integer value into a handler's value record; 0 or the read's failure.
inline StatusCode read_into(int port, PropertyToken token, VZValue* value) {
    int32_t v = 0;
    const StatusCode s = read_int(port, token, &v);
    if (s < 0)
        return s;
    value->value.i = v;
    return 0;
}

// Reads a register that holds a two's complement number into a handler's value record: a raw
// value of `threshold` or more reads as raw - `wrap`.
inline StatusCode read_signed(int port, PropertyToken token, int32_t threshold, int32_t wrap,
                              VZValue* value) {
    int32_t raw = 0;
    const StatusCode s = read_int(port, token, &raw);
    if (s < 0)
        return s;
    value->value.i = raw >= threshold ? raw - wrap : raw;
    return 0;
}

inline StatusCode read_float(int port, PropertyToken token, float* out) {
    VZValue v{};
    const StatusCode s = vzDevice_GetProperty(port, token, &v);
    if (s >= 0)
        *out = v.value.f;
    return s;
}

// Reads a value through a handler of the module (called directly, without the framework).
inline StatusCode read_value(int port, StatusCode (*getter)(int, VZValue*), int32_t* out) {
    VZValue v{};
    const StatusCode s = getter(port, &v);
    if (s >= 0)
        *out = v.value.i;
    return s;
}

inline StatusCode read_value(int port, StatusCode (*getter)(int, VZValue*), float* out) {
    VZValue v{};
    const StatusCode s = getter(port, &v);
    if (s >= 0)
        *out = v.value.f;
    return s;
}

inline StatusCode write_value(int port, PropertyToken token, int32_t type, int32_t value) {
    VZValue v{};
    v.type = type;
    v.value.i = value;
    return vzDevice_SetProperty(port, token, &v);
}

inline StatusCode write_int(int port, PropertyToken token, int32_t value) {
    return write_value(port, token, VZ_INT, value);
}

inline StatusCode write_bool(int port, PropertyToken token, int32_t value) {
    return write_value(port, token, VZ_BOOL, value);
}

inline StatusCode write_mode(int port, PropertyToken token, int32_t value) {
    return write_value(port, token, VZ_MODE, value);
}

// A 16-bit register at `address`, least significant byte first, read and written directly.
inline StatusCode read_word(int port, uint32_t address, int32_t* out) {
    uint8_t b[2] = {};
    const StatusCode status = vzRead(port, address, b, 2);
    if (status < 0)
        return status;
    *out = b[0] | b[1] << 8;
    return 0;
}

inline StatusCode write_word(int port, uint32_t address, int32_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return vzWrite(port, address, b, 2);
}

// Calls a setter of the module directly with an integer or float value of the given type.
inline StatusCode call_setter(int port, StatusCode (*setter)(int, const VZValue*), int32_t type,
                              int32_t value) {
    VZValue v{};
    v.type = type;
    v.value.i = value;
    return setter(port, &v);
}

inline StatusCode call_setter(int port, StatusCode (*setter)(int, const VZValue*), float value) {
    VZValue v{};
    v.type = VZ_FLOAT;
    v.value.f = value;
    return setter(port, &v);
}

inline void set_inactive(PropertyToken token, bool inactive) {
    if (PropertyRecord* r = getProperty_ByToken(token)) {
        if (inactive)
            r->flags = static_cast<uint16_t>(r->flags | VZ_FLAG_INACTIVE);
        else
            r->flags = static_cast<uint16_t>(r->flags & ~VZ_FLAG_INACTIVE);
    }
}

inline void set_all(std::initializer_list<PropertyToken> tokens, bool inactive) {
    for (PropertyToken t : tokens)
        set_inactive(t, inactive);
}

// The register address of a register property of the tree, 0 when the token names none.
inline uint32_t register_of(PropertyToken token) {
    const PropertyRecord* r = getProperty_ByToken(token);
    return r && r->access == VZ_ACCESS_REGISTER ? r->a.reg.address : 0;
}

// The caller's record, which a setter rewrites with the value it applied. The framework's setter
// type passes it as const; the record itself belongs to the caller and is writable.
inline VZValue* writable(const VZValue* value) {
    return const_cast<VZValue*>(value);
}

// The text a String setter was given; null when the caller passed none.
inline const char* text_of(const VZValue* value) {
    return static_cast<const char*>(value->value.p);
}

} // namespace models

// Runs `expr` (a StatusCode) and returns it from the enclosing function when it is negative.
#define VZ_TRY(expr)                                                                               \
    do {                                                                                           \
        const StatusCode vz_status_ = (expr);                                                      \
        if (vz_status_ < 0)                                                                        \
            return vz_status_;                                                                     \
    } while (0)
