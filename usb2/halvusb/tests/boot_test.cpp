// A program that only uses the user side finds the boards VZ_USB2_SIMULATED asks for (2 here).
#include "halvusb/records.h"

#include "platform/wdm/user.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform::wdm;

// No simulated system is built here, unlike in the driver tests: the boards must already be there
// when the program first lists the interface paths.
TEST(SimulatedBoards, TheEnvironmentGivesEveryProgramItsBoards) {
    const auto paths = interface_paths(*parse_guid(halvusb::kInterfaceClass));
    ASSERT_EQ(paths.size(), 2u);
    // Opens the second path, so the test also shows that the additional board answers.
    const Handle h = open_device(paths[1] + halvusb::kFileName);
    ASSERT_NE(h, kInvalidHandle);
    uint8_t descriptor[18] = {};
    uint32_t returned = 0;
    EXPECT_TRUE(ioctl(h, halvusb::IOCTL_STD_USB_GET_DEVICE_DESCRIPTOR, nullptr, 0, descriptor,
                      sizeof descriptor, &returned)
                    .ok());
    EXPECT_EQ(returned, 18u);
    uint16_t vendor = 0, product = 0;
    // A USB device descriptor keeps the vendor id at offset 8 and the product id at offset 10.
    std::memcpy(&vendor, descriptor + 8, 2);
    std::memcpy(&product, descriptor + 10, 2);
    EXPECT_EQ(vendor, 0x058B);
    EXPECT_EQ(product, 0x0242);
    EXPECT_EQ(close_handle(h), STATUS_SUCCESS);
}
