// VZ_GEV_SIMULATED=1 (set for this program): the core starts its own simulated camera and
// discovers on loopback only.
#include "platform/gige.h"
#include "platform/gige/gvcp.h"
#include "platform/gige/testing.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

using namespace platform::gige;

namespace {

const bool g_private_network = platform::gige::testing::enter_private_network();

TEST(SimulatedGev, DiscoveryStartsAndFindsTheCameraOnLoopback) {
    if (!g_private_network)
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    for (int round = 0; round < 2; ++round) { // started once, found every time
        std::vector<gvcp::DiscoveredDevice> found;
        ASSERT_EQ(gvcp::discover(found, 200), status::ok);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].ip, inet_addr("127.0.0.1"));
        EXPECT_TRUE(found[0].host.loopback);
        EXPECT_EQ(found[0].serial, "VZSIM0001");
    }
    Status s = 0xFFFF;
    auto device = Device::open_gige(inet_addr("127.0.0.1"), inet_addr("127.0.0.1"), s);
    EXPECT_EQ(s, status::ok);
    EXPECT_NE(device, nullptr);
}

} // namespace
