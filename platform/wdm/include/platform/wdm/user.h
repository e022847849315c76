#pragma once
// The user side of the host, in place of interface enumeration, opening a device, device I/O
// control, closing a handle and the thread's last error.
//
// All calls may run on several threads at once, on one handle too. A handle belongs to the
// caller until close_handle.
#include "platform/export.h"
#include "platform/wdm/guid.h"
#include "platform/wdm/ntstatus.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::wdm {

using Handle = intptr_t;
constexpr Handle kInvalidHandle = -1;

// Device paths of the enabled interfaces of a class, in index order.
VZ_EXPORT std::vector<std::string> interface_paths(const Guid& interface_class);

// Opens a device path (or link) followed by the name below the device, e.g. path + "\STDUSB".
// kInvalidHandle on failure; the status is in last_status().
VZ_EXPORT Handle open_device(std::string_view name);

struct IoStatus {
    NTSTATUS status = STATUS_SUCCESS;
    uint32_t win32 = 0; // 0 for success statuses
    bool ok() const { return nt_success(status); }
};

// Sends one device-control request and waits for it. `returned` gets the bytes written to `out`.
VZ_EXPORT IoStatus ioctl(Handle handle, uint32_t code, const void* in, uint32_t in_length,
                         void* out, uint32_t out_length, uint32_t* returned);

// Closes the handle; the close request's status.
VZ_EXPORT NTSTATUS close_handle(Handle handle);

// The thread's last failure (Win32 code and status); calls that succeed leave them alone.
VZ_EXPORT uint32_t last_error();
VZ_EXPORT NTSTATUS last_status();

} // namespace platform::wdm
