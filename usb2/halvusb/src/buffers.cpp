// Frame buffers allocated and mapped for the caller or locked in the caller's memory, and freed.
#include "buffers.h"

#include "platform/debuglog.h"

namespace halvusb {

using platform::debug_output;
using platform::debug_printf;

namespace {

// Both limits matter: 0 is refused, while kMaxBufferSize itself is still accepted.
bool size_ok(uint32_t size) {
    return size != 0 && size <= kMaxBufferSize;
}

// Declared ahead because each of these two passes a record of the wrong kind to the other.
// user_locked does not change on the way, so a record is handed over at most once.
void UnlockUserBuffer(KBuffer& record);
void UnmapFromUserSpaceAndFreeBuffer(KBuffer& record);

// Undoes LockUserBuffer. The pages are unlocked and the MDL dropped, but the memory stays with the
// caller and is not freed here.
void UnlockUserBuffer(KBuffer& record) {
    if (!record.user_locked) {
        debug_output("UnlockUserBuffer: KBuffer was not allocated in userspace\n");
        UnmapFromUserSpaceAndFreeBuffer(record);
        return;
    }
    // Unlocking works through the MDL, so it has to come before the reset.
    unlock_pages(*record.mdl);
    record.mdl.reset();
}

// Undoes AllocateAndMapBufferToUserSpace in reverse: the user mapping goes first, then the page
// lock, then the MDL, and last the pool memory they all describe. Freeing the pool earlier would
// leave the caller's mapping on memory the driver no longer owns.
void UnmapFromUserSpaceAndFreeBuffer(KBuffer& record) {
    if (record.user_locked) {
        debug_output("UnmapFromUserSpaceAndFreeBuffer: KBuffer was not allocated in kernelspace\n");
        UnlockUserBuffer(record);
        return;
    }
    unmap_locked_pages(*record.mdl);
    unlock_pages(*record.mdl);
    record.mdl.reset();
    pool_free(record.system);
}

} // namespace

NTSTATUS AllocateKBuffer(KBuffer& record, uint32_t size) {
    if (!size_ok(size)) {
        debug_printf("AllocateKBuffer: Illegal size specified: %d\n", static_cast<int>(size));
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return AllocateAndMapBufferToUserSpace(record, size);
}

// An occupied record is released before the size is checked, so even a refused size costs the
// handle its old buffer. Each later failure undoes the steps already taken and leaves the record
// unfilled.
NTSTATUS AllocateAndMapBufferToUserSpace(KBuffer& record, uint32_t size) {
    if (record.in_use()) {
        debug_output("AllocateAndMapBufferToUserSpace: KBuffer was not released\n");
        FreeKBuffer(record);
    }
    if (!size_ok(size)) {
        debug_printf("AllocateAndMapBufferToUserSpace: Illegal size specified: %d\n",
                     static_cast<int>(size));
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    auto* system = static_cast<uint8_t*>(pool_allocate(size));
    if (!system) {
        debug_output("AllocateAndMapBufferToUserSpace: ExAllocatePool failed\n");
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    auto mdl = allocate_mdl(system, size);
    if (!mdl) {
        debug_output("AllocateAndMapBufferToUserSpace: IoAllocateMdl failed\n");
        pool_free(system);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Nothing is locked when this fails, so only the pool memory has to be given back.
    if (!probe_and_lock_pages(*mdl, AccessMode::Kernel, true)) {
        debug_output("AllocateAndMapBufferToUserSpace: MmProbeAndLockPages failed\n");
        pool_free(system);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The caller will see the buffer at this address. On failure the pages are unlocked before
    // their memory returns to the pool.
    auto* user = static_cast<uint8_t*>(map_locked_pages_to_user(*mdl));
    if (!user) {
        debug_output("AllocateAndMapBufferToUserSpace: MmMapLockedPagesSpecifyCache returned NULL");
        unlock_pages(*mdl);
        pool_free(system);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The record is filled only once every step has succeeded, so FreeKBuffer never meets a
    // half-built buffer.
    record.system = system;
    record.mdl = std::move(mdl);
    record.size = size;
    record.user = user;
    // Marks the memory as the driver's own, which makes FreeKBuffer unmap it and return it to the
    // pool.
    record.user_locked = false;
    return STATUS_SUCCESS;
}

NTSTATUS AllocateUserKBuffer(KBuffer& record, uint8_t* user, uint32_t size) {
    if (!user) {
        debug_printf("AllocateUserKBuffer: Illegal address specified: %08X\n", 0u);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    if (!size_ok(size)) {
        debug_printf("AllocateUserKBuffer: Illegal size specified: %d\n", static_cast<int>(size));
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return LockUserBuffer(record, user, size);
}

// Locks the caller's pages in place instead of allocating any. As in the mapped case, an occupied
// record is freed first, whatever happens afterwards.
NTSTATUS LockUserBuffer(KBuffer& record, uint8_t* user, uint32_t size) {
    if (record.in_use()) {
        debug_output("LockUserBuffer: KBuffer was not released\n");
        FreeKBuffer(record);
    }
    if (!size_ok(size)) {
        debug_printf("LockUserBuffer: Illegal size specified: %d\n", static_cast<int>(size));
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    auto mdl = allocate_mdl(user, size);
    if (!mdl) {
        debug_output("LockUserBuffer: IoAllocateMdl failed\n");
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Probed in the caller's mode: only memory the caller may write is accepted.
    if (!probe_and_lock_pages(*mdl, AccessMode::User, true)) {
        debug_output("LockUserBuffer: MmProbeAndLockPages failed\n");
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // A second address for the same pages, for use by the driver; the caller's own address is kept
    // in user.
    auto* system = static_cast<uint8_t*>(system_address(*mdl));
    if (!system) {
        debug_output("LockUserBuffer: MmGetSystemAddressForMdlSafe failed\n");
        unlock_pages(*mdl);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    record.system = system;
    record.mdl = std::move(mdl);
    record.size = size;
    record.user = user;
    record.user_locked = true;
    return STATUS_SUCCESS;
}

// The one way to release either kind of buffer. An unused record is only logged and left alone.
void FreeKBuffer(KBuffer& record) {
    if (!record.in_use()) {
        debug_output("FreeKBuffer: KBuffer was not allocated\n");
        return;
    }
    if (record.user_locked)
        UnlockUserBuffer(record);
    else
        UnmapFromUserSpaceAndFreeBuffer(record);
    // Clears the addresses, size and kind as well, so the record can be taken again.
    record = KBuffer{};
}

// Points a frame slot at a part of a buffer. The slot borrows the memory and the MDL without
// owning them, so it must not be used after FreeKBuffer on that record.
NTSTATUS InitializeImageBuffer(FrameRecord& slot, KBuffer& record, uint32_t frame_size,
                               uint32_t offset) {
    if (!record.in_use()) {
        debug_output("InitializeImageBuffer: KBuffer is not allocated\n");
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    if (offset >= record.size) {
        debug_printf("InitializeImageBuffer: Illegal offset specified: %d, size of KBuffer is %d\n",
                     static_cast<int>(offset), static_cast<int>(record.size));
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The offset is already known to lie below the size, so the subtraction cannot wrap, as a sum
    // of offset and frame_size could. With a size of 1000 and an offset of 600, a frame of 400
    // fits and one of 401 is refused.
    if (frame_size == 0 || frame_size > record.size - offset) {
        debug_printf(
            "InitializeImageBuffer: Illegal size specified: %d, remaining size of KBuffer is %d\n",
            static_cast<int>(frame_size), static_cast<int>(record.size - offset));
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    slot.system = record.system + offset;
    slot.mdl = record.mdl.get();
    // The size of the whole buffer, not of the part left after the offset; frame_size holds the
    // slot's own share.
    slot.buffer_size = record.size;
    slot.user = record.user + offset;
    slot.frame_size = frame_size;
    slot.filled = false;
    slot.picture = 0;
    slot.length = 0;
    slot.time = 0;
    return STATUS_SUCCESS;
}

void free_all_buffers(Fs& fs) {
    for (KBuffer& record : fs.buffers)
        if (record.in_use())
            FreeKBuffer(record);
    fs.buffer_count = 0;
}

} // namespace halvusb
