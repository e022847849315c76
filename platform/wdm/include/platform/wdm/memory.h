#pragma once
// Memory as the driver sees it: non-paged pool that can be mapped a second time into the calling
// process, memory descriptor lists over pool or caller memory, and physically contiguous memory
// with addresses in a simulated 32-bit physical address space that bus-master devices (the
// simulated host controller) read and write.
//
// All calls may run on several threads at once. Each allocation belongs to the caller, who
// frees it with the matching call.
#include "platform/export.h"
#include "platform/wdm/ntstatus.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform::wdm {

// Non-paged pool, zero-filled. Null on failure.
VZ_EXPORT void* pool_allocate(size_t size);
VZ_EXPORT void pool_free(void* block);
// Tests: pool allocations fail once they would pass `bytes` in use (nothing: no limit).
VZ_EXPORT void set_pool_limit(std::optional<size_t> bytes);

enum class AccessMode { Kernel, User };

struct Mdl {
    void* address = nullptr;
    size_t length = 0;
    bool locked = false;
    void* user_view = nullptr;
};

VZ_EXPORT std::unique_ptr<Mdl> allocate_mdl(void* address, size_t length);
// Locks the pages. In user mode only a range that is wholly a writable (for `write`) or
// readable mapping of this process is accepted; false in place of the kernel's exception.
VZ_EXPORT bool probe_and_lock_pages(Mdl& mdl, AccessMode mode, bool write);
VZ_EXPORT void unlock_pages(Mdl& mdl);
// Maps pool pages a second time, for the calling process: both views show the same bytes and
// unmapping the user view leaves the system view. Null when the pages are not pool pages.
VZ_EXPORT void* map_locked_pages_to_user(Mdl& mdl);
VZ_EXPORT void unmap_locked_pages(Mdl& mdl);
// The driver's address of the described bytes (the process is the same here).
VZ_EXPORT void* system_address(Mdl& mdl);

struct PhysicalBlock {
    uint8_t* address = nullptr;
    uint32_t physical = 0;
    size_t size = 0;
};

// Page-aligned, zero-filled, uncached memory with a simulated physical address; empty on failure.
VZ_EXPORT PhysicalBlock allocate_physical(size_t size);
VZ_EXPORT void free_physical(PhysicalBlock& block);
// Words that a bus master and the driver both touch (transfer descriptors, frame lists): every
// access on either side goes through these, as the hardware sees each aligned word whole. A
// device's release store of a status word publishes the data it wrote before.
inline uint32_t read_device_word(const uint32_t* word) {
    return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(word)).load(std::memory_order_acquire);
}
inline void write_device_word(uint32_t* word, uint32_t value) {
    std::atomic_ref<uint32_t>(*word).store(value, std::memory_order_release);
}

// The physical address of a byte of such memory, 0 outside it.
VZ_EXPORT uint32_t physical_address(const void* address);
// What a bus master reaches at a physical address: null unless all `length` bytes lie in one block.
VZ_EXPORT uint8_t* physical_to_virtual(uint32_t physical, size_t length);

} // namespace platform::wdm
