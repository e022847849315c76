#pragma once
// Small helpers of the handlers: typed reads and writes of tree properties through the
// framework, and the inactive flag of a property.
#include "camera/framework.h"

namespace k5 {

// Reads a property's integer value; the framework's result (negative on failure).
inline StatusCode read_int(int port, PropertyToken token, int32_t* out) {
    VZValue v{};
    const StatusCode s = vzDevice_GetProperty(port, token, &v);
    if (s >= 0)
        *out = v.value.i;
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

inline void set_inactive(PropertyToken token, bool inactive) {
    if (PropertyRecord* r = getProperty_ByToken(token)) {
        if (inactive)
            r->flags = static_cast<uint16_t>(r->flags | VZ_FLAG_INACTIVE);
        else
            r->flags = static_cast<uint16_t>(r->flags & ~VZ_FLAG_INACTIVE);
    }
}

// The caller's record, which a setter rewrites with the value it applied. The framework's setter
// type passes it as const; the record itself belongs to the caller and is writable.
inline VZValue* writable(const VZValue* value) {
    return const_cast<VZValue*>(value);
}

// Runs `expr` (a StatusCode) and returns it from the enclosing function when it is negative.
#define K5_TRY(expr)                                                                               \
    do {                                                                                           \
        const StatusCode k5_status_ = (expr);                                                      \
        if (k5_status_ < 0)                                                                        \
            return k5_status_;                                                                     \
    } while (0)

} // namespace k5
