#pragma once
// Frame buffers of a handle: driver-allocated and mapped into the caller, or the caller's own
// memory locked; and the frame slots carved from them.
#include "driver.h"

namespace halvusb {

NTSTATUS AllocateKBuffer(KBuffer& record, uint32_t size);
NTSTATUS AllocateAndMapBufferToUserSpace(KBuffer& record, uint32_t size);
NTSTATUS AllocateUserKBuffer(KBuffer& record, uint8_t* user, uint32_t size);
NTSTATUS LockUserBuffer(KBuffer& record, uint8_t* user, uint32_t size);
void FreeKBuffer(KBuffer& record);
NTSTATUS InitializeImageBuffer(FrameRecord& slot, KBuffer& record, uint32_t frame_size,
                               uint32_t offset);
// Releases every buffer the handle holds.
void free_all_buffers(Fs& fs);

} // namespace halvusb
