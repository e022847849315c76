// Kernel status values turned into the user-mode error codes their callers see.
#include "platform/wdm/ntstatus.h"

namespace platform::wdm {

uint32_t win32_error(NTSTATUS s) {
    if (nt_success(s))
        return 0;
    struct Entry {
        NTSTATUS status;
        uint32_t code;
    };
    static constexpr Entry table[] = {
        {STATUS_BUFFER_OVERFLOW, 234},          // more data
        {STATUS_DEVICE_BUSY, 170},              // busy
        {STATUS_UNSUCCESSFUL, 31},              // general failure
        {STATUS_NOT_IMPLEMENTED, 1},            // invalid function
        {STATUS_INVALID_PARAMETER, 87},         // invalid parameter
        {STATUS_INVALID_PARAMETER_1, 87},       //
        {STATUS_INVALID_PARAMETER_2, 87},       //
        {STATUS_INVALID_PARAMETER_3, 87},       //
        {STATUS_NO_SUCH_FILE, 2},               // file not found
        {STATUS_OBJECT_NAME_NOT_FOUND, 2},      //
        {STATUS_INVALID_DEVICE_REQUEST, 1},     // invalid function
        {STATUS_INVALID_PORT_HANDLE, 6},        // invalid handle
        {STATUS_INVALID_HANDLE, 6},             //
        {STATUS_SEMAPHORE_LIMIT_EXCEEDED, 298}, // too many posts
        {STATUS_DELETE_PENDING, 303},           // delete pending
        {STATUS_INSUFFICIENT_RESOURCES, 1450},  // no system resources
        {STATUS_NOT_SUPPORTED, 50},             // not supported
        {STATUS_CANCELLED, 995},                // operation aborted
        {STATUS_DEVICE_REMOVED, 1617},          // device removed
    };
    for (const Entry& e : table)
        if (e.status == s)
            return e.code;
    return 31;
}

} // namespace platform::wdm
