// The register cache on its own, with the address window of the models that keep registers at
// 0xC001-0xC7FF (this test program's layout; the fixture plug-in has its own).
#include "camera/framework.h"

#include <gtest/gtest.h>

namespace camera {
const RegisterCacheLayout cache_layout{4120, true};
}

namespace {

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(camera::create_device_record(3), nullptr);
        ASSERT_EQ(initCache(3), 0);
        setRegisterCache(3, 0, nullptr, camera::cache_layout.entries, camera::kCacheUnknown);
    }
    void TearDown() override { camera::release_device_record(3); }
};

TEST_F(CacheTest, StoresServeAndSkipOnlyValidBlocks) {
    const uint8_t v[2] = {1, 2};
    uint8_t out[2] = {};
    EXPECT_EQ(getRegisterCache(3, 0x10, out, 2), -1); // unknown
    EXPECT_EQ(checkCache(3, 0x10, v, 2), -1);
    setRegisterCache(3, 0x10, v, 2, camera::kCacheValid);
    EXPECT_EQ(getRegisterCache(3, 0x10, out, 2), 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(checkCache(3, 0x10, v, 2), 0);
    const uint8_t w[2] = {1, 3};
    EXPECT_EQ(checkCache(3, 0x10, w, 2), -1);
    // A volatile entry stays volatile when a block over it is stored.
    setRegisterCache(3, 0x11, nullptr, 1, camera::kCacheNever);
    setRegisterCache(3, 0x10, w, 2, camera::kCacheValid);
    EXPECT_EQ(getRegisterCache(3, 0x10, out, 2), -1);
    EXPECT_EQ(getRegisterCache(3, 0x10, out, 1), 0);
    // Blocks not wholly inside the entries are neither served nor stored.
    setRegisterCache(3, 4118, v, 2, camera::kCacheValid);
    EXPECT_EQ(getRegisterCache(3, 4118, out, 2), 0);
    setRegisterCache(3, 4119, v, 2, camera::kCacheValid);
    EXPECT_EQ(getRegisterCache(3, 4119, out, 2), -1);
    EXPECT_EQ(getRegisterCache(3, 0xFFFF, out, 2), -1);
    // No record: nothing cached.
    EXPECT_EQ(getRegisterCache(4, 0x10, out, 1), -1);
    EXPECT_EQ(getRegisterCache(40, 0x10, out, 1), -1);
}

TEST_F(CacheTest, WindowAddressesShareTheLowEntries) {
    const uint8_t v[1] = {0x42};
    uint8_t out[1] = {};
    setRegisterCache(3, 0xC010, v, 1, camera::kCacheValid);
    EXPECT_EQ(getRegisterCache(3, 0xC010, out, 1), 0);
    EXPECT_EQ(out[0], 0x42);
    EXPECT_EQ(getRegisterCache(3, 0x0010, out, 1), 0);      // the same entry
    setRegisterCache(3, 0xC000, v, 1, camera::kCacheValid); // not mapped
    EXPECT_EQ(getRegisterCache(3, 0xC000, out, 1), -1);
    EXPECT_EQ(getRegisterCache(3, 0x0000, out, 1), -1);
    setRegisterCache(3, 0xC7FF, v, 2, camera::kCacheValid); // leaves the window
    EXPECT_EQ(getRegisterCache(3, 0xC7FF, out, 1), -1);
}

} // namespace
