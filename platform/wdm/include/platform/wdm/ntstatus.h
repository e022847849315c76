#pragma once
// Kernel status values as the driver and its callers see them, and their user-mode error codes.
#include "platform/export.h"

#include <cstdint>

namespace platform::wdm {

using NTSTATUS = int32_t;

constexpr NTSTATUS status(uint32_t value) {
    return static_cast<NTSTATUS>(value);
}

constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_WAIT_0 = 0;
constexpr NTSTATUS STATUS_TIMEOUT = 0x102;
constexpr NTSTATUS STATUS_PENDING = 0x103;
constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = status(0x80000005);
constexpr NTSTATUS STATUS_DEVICE_BUSY = status(0x80000011);
constexpr NTSTATUS STATUS_UNSUCCESSFUL = status(0xC0000001);
constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = status(0xC0000002);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = status(0xC000000D);
constexpr NTSTATUS STATUS_NO_SUCH_FILE = status(0xC000000F);
constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = status(0xC0000010);
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = status(0xC0000034);
constexpr NTSTATUS STATUS_INVALID_PORT_HANDLE = status(0xC0000042);
constexpr NTSTATUS STATUS_SEMAPHORE_LIMIT_EXCEEDED = status(0xC0000047);
constexpr NTSTATUS STATUS_DELETE_PENDING = status(0xC0000056);
constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = status(0xC000009A);
constexpr NTSTATUS STATUS_NOT_SUPPORTED = status(0xC00000BB);
constexpr NTSTATUS STATUS_INVALID_PARAMETER_1 = status(0xC00000EF);
constexpr NTSTATUS STATUS_INVALID_PARAMETER_2 = status(0xC00000F0);
constexpr NTSTATUS STATUS_INVALID_PARAMETER_3 = status(0xC00000F1);
constexpr NTSTATUS STATUS_CANCELLED = status(0xC0000120);
constexpr NTSTATUS STATUS_INVALID_HANDLE = status(0xC0000008);
constexpr NTSTATUS STATUS_DEVICE_REMOVED = status(0xC00002B6);

// Informational and success values succeed; warnings (0x8...) and errors fail.
constexpr bool nt_success(NTSTATUS s) {
    return s >= 0;
}

// The user-mode error code of a status: 0 for a success status.
VZ_EXPORT uint32_t win32_error(NTSTATUS s);

} // namespace platform::wdm
