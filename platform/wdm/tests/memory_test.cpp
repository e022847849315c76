// Driver memory: the caller's view of pool blocks and its lifetime, the pool limit, user-mode
// probing of writable mappings only, and physical addresses both ways.
#include "platform/wdm/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>

using namespace platform::wdm;

// Checks pool blocks, Mdl probing and physical blocks against real mappings of the test process.
// The pool tests write through one view and read through the other, then undo things in different
// orders to see how long the bytes last. Pool limit and pool contents are shared by the whole
// process, so each test gives back what it took.
TEST(PoolMapping, TheUserViewShowsTheSameBytesAndGoesAtUnmap) {
    void* block = pool_allocate(10000);
    ASSERT_NE(block, nullptr);
    auto mdl = allocate_mdl(block, 10000);
    ASSERT_TRUE(probe_and_lock_pages(*mdl, AccessMode::Kernel, true));
    auto* user = static_cast<uint8_t*>(map_locked_pages_to_user(*mdl));
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user, block);
    // Byte 9999 lies in the third 4096-byte page, so this shows that the view covers the block to
    // its end and not just its first page.
    static_cast<uint8_t*>(block)[9999] = 0x5A;
    EXPECT_EQ(user[9999], 0x5A);
    user[0] = 0xA5;
    EXPECT_EQ(static_cast<uint8_t*>(block)[0], 0xA5);
    unmap_locked_pages(*mdl);
    // The old view address is probed as a user address: once it is unmapped, no mapping covers it
    // and the probe fails.
    Mdl probe{user, 16};
    EXPECT_FALSE(probe_and_lock_pages(probe, AccessMode::User, true)) << "view still mapped";
    unlock_pages(*mdl);
    pool_free(block);
}

// The driver may free its pool block while the caller's view still shows it: the bytes stay
// until the view goes. A new block is zero-filled, whatever was freed before it.
TEST(PoolMapping, AViewOutlivesItsFreedBlockAndNewBlocksStartAtZero) {
    constexpr size_t kSize = 3 * 4096;
    void* block = pool_allocate(kSize);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x77, kSize);
    auto mdl = allocate_mdl(block, kSize);
    ASSERT_TRUE(probe_and_lock_pages(*mdl, AccessMode::Kernel, true));
    auto* user = static_cast<uint8_t*>(map_locked_pages_to_user(*mdl));
    ASSERT_NE(user, nullptr);
    // Removes only the driver's mapping. From here the range lives on through the user view, and
    // unmap_locked_pages gives it back.
    pool_free(block);
    EXPECT_EQ(user[0], 0x77);
    EXPECT_EQ(user[kSize - 1], 0x77);
    user[5] = 1; // still the caller's memory
    unmap_locked_pages(*mdl);
    unlock_pages(*mdl);
    auto* fresh = static_cast<uint8_t*>(pool_allocate(kSize));
    ASSERT_NE(fresh, nullptr);
    for (size_t i = 0; i < kSize; ++i)
        ASSERT_EQ(fresh[i], 0) << i;
    pool_free(fresh);
}

TEST(PoolLimit, AllocationsPastTheLimitFail) {
    set_pool_limit(8192);
    void* a = pool_allocate(4096);
    EXPECT_NE(a, nullptr);
    // 4096 bytes are in use, so 4096 + 8192 = 12288 exceeds the limit of 8192.
    EXPECT_EQ(pool_allocate(8192), nullptr);
    pool_free(a);
    // The limit would otherwise carry over into later tests in this process.
    set_pool_limit(std::nullopt);
}

TEST(ProbeAndLock, UserModeAcceptsOnlyWritableMappingsOfTheProcess) {
    const size_t page = 4096;
    void* rw =
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* ro = ::mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    struct Case {
        void* address;
        size_t length;
        bool ok;
    };
    // The second case starts 100 bytes into the first page and ends in the second, so a range need
    // not be page-aligned. The last one is an address the test expects to be unmapped.
    const Case cases[] = {
        {rw, 2 * page, true},
        {static_cast<char*>(rw) + 100, page, true},
        {ro, page, false},
        {reinterpret_cast<void*>(0x1000), 16, false},
    };
    for (const Case& c : cases) {
        Mdl mdl{c.address, c.length};
        EXPECT_EQ(probe_and_lock_pages(mdl, AccessMode::User, true), c.ok) << c.address;
    }
    ::munmap(rw, 2 * page);
    ::munmap(ro, page);
}

TEST(PhysicalMemory, AddressesTranslateBothWays) {
    PhysicalBlock a = allocate_physical(0xC0000);
    PhysicalBlock b = allocate_physical(4096);
    ASSERT_NE(a.address, nullptr);
    EXPECT_EQ(a.physical % 4096, 0u);
    EXPECT_EQ(physical_address(a.address + 0x6000), a.physical + 0x6000);
    EXPECT_EQ(physical_to_virtual(b.physical + 8, 4), b.address + 8);
    // The start is inside the block, but 4094 + 8 = 4102 runs past its 4096 bytes.
    EXPECT_EQ(physical_to_virtual(b.physical + 4094, 8), nullptr);
    // A stack variable belongs to no physical block.
    EXPECT_EQ(physical_address(&a), 0u);
    free_physical(a);
    free_physical(b);
}
