// Driver memory: pool blocks in one memory file so a block can be mapped again for the caller,
// memory descriptor lists, page probing, and contiguous blocks at simulated physical addresses.
#include "platform/wdm/memory.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::wdm {
namespace {

// Hands out driver memory and keeps the records that let it be described, viewed a second time and
// translated. A pool block goes from pool_allocate into an Mdl through allocate_mdl, is locked by
// probe_and_lock_pages, and only then can map_locked_pages_to_user add a view; pool_free may come
// before or after unmap_locked_pages. These calls find the block in PoolState by its system
// address. Physical blocks are separate: PhysicalState has its own mutex and two maps, one for
// each direction of translation.
size_t page_size() {
    static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Rounds up to whole pages: with 4096-byte pages, 10000 becomes (10000 + 4095) / 4096 * 4096 =
// 12288. Zero stays zero, so callers turn it away first, as mmap refuses a zero length.
size_t round_to_pages(size_t size) {
    const size_t p = page_size();
    return (size + p - 1) / p * p;
}

// Pool pages are ranges of one memory file, so that a range can be mapped a second time (the
// caller's view) from the file itself. Ranges are never reused: a freed range's pages go back
// to the system as a hole once no view of it is left.
struct PoolBlock {
    size_t length = 0;
    off_t offset = 0;
    int user_views = 0;
    bool freed = false; // the system view is gone; the range waits for its last user view
};

struct PoolState {
    std::mutex m;
    std::map<uintptr_t, PoolBlock> blocks; // system view -> its range
    // Sum of the rounded lengths, not of the sizes asked for. A freed block still counts until its
    // last user view is gone.
    size_t in_use = 0;
    std::optional<size_t> limit;
    int file = -1;
    off_t end = 0;

    // Gives the range's pages back; with `m` held.
    void release_locked(std::map<uintptr_t, PoolBlock>::iterator it) {
        ::fallocate(file, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, it->second.offset,
                    static_cast<off_t>(it->second.length));
        in_use -= it->second.length;
        blocks.erase(it);
    }
};

PoolState& pool() {
    static PoolState state;
    return state;
}

struct PhysicalState {
    std::mutex m;
    uint32_t next = 0x10000000; // grows upward; freed ranges are not reused
    std::map<uint32_t, PhysicalBlock> by_physical;
    std::map<uintptr_t, uint32_t> by_address;
};

PhysicalState& physical() {
    static PhysicalState state;
    return state;
}

// Whether [begin, end) is covered by mappings of this process with the wanted permission.
bool mapped_with(uintptr_t begin, uintptr_t end, char permission, int column) {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return false;
    // The lines come in ascending address order, so one pass is enough: for 0x1800 to 0x3800 over
    // mappings 0x1000-0x3000 and 0x3000-0x4000, covered goes 0x1800, 0x3000, 0x4000. At a gap no
    // later line contains covered, and the result is false.
    uintptr_t covered = begin;
    char line[512];
    while (covered < end && std::fgets(line, sizeof line, maps)) {
        unsigned long lo = 0, hi = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &lo, &hi, perms) != 3)
            continue;
        if (lo <= covered && covered < hi) {
            if (perms[column] != permission)
                break;
            covered = hi;
        }
    }
    std::fclose(maps);
    return covered >= end;
}

} // namespace

void* pool_allocate(size_t size) {
    if (size == 0)
        return nullptr;
    const size_t length = round_to_pages(size);
    PoolState& p = pool();
    std::lock_guard lock(p.m);
    if (p.limit && p.in_use + length > *p.limit)
        return nullptr;
    if (p.file < 0)
        p.file = ::memfd_create("vz-wdm-pool", MFD_CLOEXEC);
    const off_t offset = p.end;
    // Growing the file gives the new range zero-filled pages. It has to come before the block is
    // used, since touching a mapped page past the end of the file raises SIGBUS.
    if (p.file < 0 || ::ftruncate(p.file, offset + static_cast<off_t>(length)) != 0)
        return nullptr;
    // Shared, because a private mapping would keep its own copy of each written page and the user
    // view would miss the driver's writes.
    void* block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, p.file, offset);
    if (block == MAP_FAILED)
        return nullptr;
    p.end = offset + static_cast<off_t>(length);
    p.in_use += length;
    p.blocks[reinterpret_cast<uintptr_t>(block)] = {length, offset};
    return block;
}

void pool_free(void* block) {
    if (!block)
        return;
    PoolState& p = pool();
    std::lock_guard lock(p.m);
    auto it = p.blocks.find(reinterpret_cast<uintptr_t>(block));
    if (it == p.blocks.end() || it->second.freed)
        return;
    ::munmap(block, it->second.length);
    it->second.freed = true;
    if (it->second.user_views == 0)
        p.release_locked(it);
}

// Affects later allocations only: blocks already handed out stay, even if they exceed the new
// limit. nullopt lifts the limit.
void set_pool_limit(std::optional<size_t> bytes) {
    std::lock_guard lock(pool().m);
    pool().limit = bytes;
}

std::unique_ptr<Mdl> allocate_mdl(void* address, size_t length) {
    if (!address || length == 0)
        return nullptr;
    auto mdl = std::make_unique<Mdl>();
    mdl->address = address;
    mdl->length = length;
    return mdl;
}

// Kernel addresses are accepted without a look at the mappings. An Mdl that is already locked
// succeeds at once, with no new probe, whatever mode and write say.
bool probe_and_lock_pages(Mdl& mdl, AccessMode mode, bool write) {
    if (mdl.locked)
        return true;
    if (mode == AccessMode::User) {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(mdl.address);
        // The sum wraps when the range runs past the top of the address space; mapped_with would
        // then get an end below its begin and report it as covered.
        if (begin + mdl.length < begin)
            return false;
        if (!mapped_with(begin, begin + mdl.length, write ? 'w' : 'r', write ? 1 : 0))
            return false;
    }
    mdl.locked = true;
    return true;
}

void unlock_pages(Mdl& mdl) {
    mdl.locked = false;
}

// Needs a locked Mdl that has no view yet, and an address that is the exact start of a block not
// yet freed. The view spans the whole block, even if the Mdl describes less of it.
void* map_locked_pages_to_user(Mdl& mdl) {
    if (!mdl.locked || mdl.user_view)
        return nullptr;
    PoolState& p = pool();
    std::lock_guard lock(p.m);
    auto it = p.blocks.find(reinterpret_cast<uintptr_t>(mdl.address));
    if (it == p.blocks.end() || it->second.freed)
        return nullptr;
    void* view = ::mmap(nullptr, it->second.length, PROT_READ | PROT_WRITE, MAP_SHARED, p.file,
                        it->second.offset);
    if (view == MAP_FAILED)
        return nullptr;
    ++it->second.user_views;
    mdl.user_view = view;
    return view;
}

void unmap_locked_pages(Mdl& mdl) {
    if (!mdl.user_view)
        return;
    PoolState& p = pool();
    std::lock_guard lock(p.m);
    auto it = p.blocks.find(reinterpret_cast<uintptr_t>(mdl.address));
    // The view is as long as the block it shows.
    ::munmap(mdl.user_view, it != p.blocks.end() ? it->second.length : round_to_pages(mdl.length));
    mdl.user_view = nullptr;
    // The last view to go returns the range only if pool_free has already run; otherwise the block
    // stays allocated and can be mapped again.
    if (it != p.blocks.end() && --it->second.user_views == 0 && it->second.freed)
        p.release_locked(it);
}

void* system_address(Mdl& mdl) {
    return mdl.address;
}

PhysicalBlock allocate_physical(size_t size) {
    PhysicalBlock block;
    if (size == 0)
        return block;
    const size_t length = round_to_pages(size);
    void* memory =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return block;
    PhysicalState& s = physical();
    std::lock_guard lock(s.m);
    if (s.next > UINT32_MAX - length) {
        ::munmap(memory, length);
        return block;
    }
    block.address = static_cast<uint8_t*>(memory);
    block.physical = s.next;
    block.size = length;
    // With 4096-byte pages, a first block of 0xC0000 bytes sits at 0x10000000 and the next one
    // starts at 0x100C1000, so running off the end of one block never lands in another.
    s.next += static_cast<uint32_t>(length) + static_cast<uint32_t>(page_size()); // a gap page
    s.by_physical[block.physical] = block;
    s.by_address[reinterpret_cast<uintptr_t>(block.address)] = block.physical;
    return block;
}

void free_physical(PhysicalBlock& block) {
    if (!block.address)
        return;
    PhysicalState& s = physical();
    {
        // The entries go before the munmap: once unmapped, the same virtual address could be given
        // to another allocate_physical, whose new entry this erase would then remove.
        std::lock_guard lock(s.m);
        s.by_physical.erase(block.physical);
        s.by_address.erase(reinterpret_cast<uintptr_t>(block.address));
    }
    ::munmap(block.address, block.size);
    block = {};
}

uint32_t physical_address(const void* address) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    PhysicalState& s = physical();
    std::lock_guard lock(s.m);
    // upper_bound finds the first block that starts above the address, so only the one before it
    // can contain it. Returning 0 for no match is unambiguous, as physical addresses start at
    // 0x10000000.
    auto it = s.by_address.upper_bound(a);
    if (it == s.by_address.begin())
        return 0;
    --it;
    const PhysicalBlock& block = s.by_physical.at(it->second);
    if (a >= it->first + block.size)
        return 0;
    return block.physical + static_cast<uint32_t>(a - it->first);
}

uint8_t* physical_to_virtual(uint32_t address, size_t length) {
    PhysicalState& s = physical();
    std::lock_guard lock(s.m);
    auto it = s.by_physical.upper_bound(address);
    if (it == s.by_physical.begin())
        return nullptr;
    --it;
    const PhysicalBlock& block = it->second;
    const size_t offset = address - block.physical;
    if (offset + length > block.size)
        return nullptr;
    return block.address + offset;
}

} // namespace platform::wdm
