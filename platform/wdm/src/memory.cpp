#include "platform/wdm/memory.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::wdm {
namespace {

size_t page_size() {
    static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

size_t round_to_pages(size_t size) {
    const size_t p = page_size();
    return (size + p - 1) / p * p;
}

struct PoolState {
    std::mutex m;
    std::map<uintptr_t, size_t> blocks; // start -> mapped length
    size_t in_use = 0;
    std::optional<size_t> limit;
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
    {
        std::lock_guard lock(p.m);
        if (p.limit && p.in_use + length > *p.limit)
            return nullptr;
        p.in_use += length;
    }
    // Shared anonymous pages, so that the same pages can be mapped a second time for the caller.
    void* block =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    std::lock_guard lock(p.m);
    if (block == MAP_FAILED) {
        p.in_use -= length;
        return nullptr;
    }
    p.blocks[reinterpret_cast<uintptr_t>(block)] = length;
    return block;
}

void pool_free(void* block) {
    if (!block)
        return;
    PoolState& p = pool();
    std::lock_guard lock(p.m);
    auto it = p.blocks.find(reinterpret_cast<uintptr_t>(block));
    if (it == p.blocks.end())
        return;
    ::munmap(block, it->second);
    p.in_use -= it->second;
    p.blocks.erase(it);
}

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

bool probe_and_lock_pages(Mdl& mdl, AccessMode mode, bool write) {
    if (mdl.locked)
        return true;
    if (mode == AccessMode::User) {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(mdl.address);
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

void* map_locked_pages_to_user(Mdl& mdl) {
    if (!mdl.locked || mdl.user_view)
        return nullptr;
    size_t length = 0;
    {
        std::lock_guard lock(pool().m);
        auto it = pool().blocks.find(reinterpret_cast<uintptr_t>(mdl.address));
        if (it == pool().blocks.end())
            return nullptr;
        length = it->second;
    }
    // mremap with old size 0 makes a second mapping of the same shared pages.
    void* view = ::mremap(mdl.address, 0, length, MREMAP_MAYMOVE);
    if (view == MAP_FAILED)
        return nullptr;
    mdl.user_view = view;
    return view;
}

void unmap_locked_pages(Mdl& mdl) {
    if (!mdl.user_view)
        return;
    ::munmap(mdl.user_view, round_to_pages(mdl.length));
    mdl.user_view = nullptr;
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
