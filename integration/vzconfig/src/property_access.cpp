// Reading and writing a property of an open port by its dotted name.
#include "operations.h"

#include <cstring>

namespace vzconfig {

namespace {

// Size of the buffer get_text hands to the camera-access call, so no more than this many
// characters of a value come back, however large the caller's own buffer is.
constexpr int kValueTextBytes = 64;

// The property's token, or 0 with the port's text "Property not found.".
PropertyToken resolve(const LibraryState& s, PortSession& session, const char* name) {
    // A null name is treated as one that is not found and is not passed on.
    const PropertyToken token =
        name ? s.vzcam.vzProperty_ParseName(session.cameraPort, name) : PropertyToken{0};
    if (token == 0)
        session.errorText = "Property not found.";
    return token;
}

// A non-zero status leaves its text with the port.
StatusCode noted(const LibraryState& s, PortSession& session, StatusCode status) {
    // Positive warnings leave a text too. A status of 0 keeps the text of the last failure in
    // place.
    if (status != 0)
        session.errorText = s.codeText(status);
    return status;
}

// Works by exclusion: booleans, modes and commands go the integer way, and so does any type not
// named here.
bool takes_integer(int32_t type) {
    return type != VZ_ROOT && type != VZ_FLOAT && type != VZ_STRING;
}

bool is_float(int32_t type) {
    return type == VZ_FLOAT;
}

// Sets `name` from the value in `record` when its type passes `accepts`; the record carries the
// property's own type.
template <class Accepts>
int32_t set_value(const LibraryState& s, PortSession& session, const char* name, Accepts accepts,
                  VZValue record) {
    const PropertyToken token = resolve(s, session, name);
    if (token == 0)
        return kRefused;
    const int32_t type = s.vzcam.vzProperty_GetType(session.cameraPort, token);
    if (!accepts(type))
        return kRefused;
    // The type comes from the camera and not from the setter: a VZ_MODE property written through
    // set_int is sent with its number in value.i and VZ_MODE as its type. The record is a copy, so
    // the caller's stays unchanged.
    record.type = type;
    return noted(s, session, s.vzcam.vzDevice_SetProperty(session.cameraPort, token, &record));
}

// Reads `name` into `record` when its type passes `accepts`.
template <class Accepts>
int32_t get_value(const LibraryState& s, PortSession& session, const char* name, Accepts accepts,
                  VZValue& record) {
    // The callers declare their records without initialising them, so the record is zeroed before
    // the camera call sees it. The test library answers -997 to a record that is not zero.
    record = VZValue{};
    const PropertyToken token = resolve(s, session, name);
    if (token == 0)
        return kRefused;
    if (!accepts(s.vzcam.vzProperty_GetType(session.cameraPort, token)))
        return kRefused;
    return noted(s, session, s.vzcam.vzDevice_GetProperty(session.cameraPort, token, &record));
}

} // namespace

int32_t set_text(const LibraryState& s, PortSession& session, const char* name, const char* value) {
    const PropertyToken token = resolve(s, session, name);
    if (token == 0)
        return kRefused;
    // No type is checked here, unlike in set_value: text may be sent to a property of any type,
    // and the camera-access library decides. A null value goes out as an empty text.
    return noted(
        s, session,
        s.vzcam.vzDevice_SetProperty_String(session.cameraPort, token, value ? value : ""));
}

int32_t get_text(const LibraryState& s, PortSession& session, const char* name, std::string& text) {
    text.clear();
    const PropertyToken token = resolve(s, session, name);
    if (token == 0)
        return kRefused;
    char buffer[kValueTextBytes] = {};
    const StatusCode status = noted(
        s, session,
        s.vzcam.vzDevice_GetProperty_String(session.cameraPort, token, buffer, kValueTextBytes));
    // A warning still delivers the text; after an error the output stays empty, whatever the call
    // left in the buffer. The bound covers a buffer without a terminator.
    if (status >= 0)
        text.assign(buffer, strnlen(buffer, sizeof buffer));
    return status;
}

int32_t set_float(const LibraryState& s, PortSession& session, const char* name, float value) {
    VZValue record{};
    record.value.f = value;
    return set_value(s, session, name, is_float, record);
}

int32_t get_float(const LibraryState& s, PortSession& session, const char* name, float& value) {
    VZValue record;
    const StatusCode status = get_value(s, session, name, is_float, record);
    // After a negative status the record may hold anything the call wrote, so the caller gets 0
    // instead. With a warning the value counts.
    value = status >= 0 ? record.value.f : 0.0f;
    return status;
}

int32_t set_int(const LibraryState& s, PortSession& session, const char* name, int32_t value) {
    VZValue record{};
    record.value.i = value;
    return set_value(s, session, name, takes_integer, record);
}

int32_t get_int(const LibraryState& s, PortSession& session, const char* name, int32_t& value) {
    VZValue record;
    const StatusCode status = get_value(s, session, name, takes_integer, record);
    // Same rule as in get_float: a warning keeps the value, an error gives 0.
    value = status >= 0 ? record.value.i : 0;
    return status;
}

} // namespace vzconfig
