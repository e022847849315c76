// The searches and commands of a PC with networks of their own behind its interfaces, on the
// real broadcast address and ports: a camera network without a default route, one beside an
// office network that holds the default route, and an interface whose sends fail.
#include "boxfinder/box_datagrams.h"
#include "boxfinder/discovery.h"
#include "boxfinder/net_socket.h"
#include "boxfinder/simulated/fake_devices.h"
#include "boxfinder/simulated/simulated_pc.h"
#include "boxfinder/simulated/test_network.h"
#include "platform/clock.h"
#include "platform/ipv4_interfaces.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace boxfinder;
using namespace boxfinder::simulated;

// Before any thread starts: a private network, in which the PCs are made.
const bool g_private_network = enter_broadcast_network();

const MacAddress kMac{0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};

uint32_t host_order(const char* dotted) {
    return ntohl(inet_addr(dotted));
}

std::vector<std::string> names(const std::vector<SearchPath>& paths) {
    std::vector<std::string> out;
    for (const SearchPath& p : paths)
        out.push_back(p.name);
    return out;
}

class PcNetworks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_private_network)
            GTEST_SKIP() << broadcast_network_problem();
        if (!pc_.ok())
            GTEST_SKIP() << pc_.problem();
    }

    // False (the test is then skipped) when the network cannot be made.
    bool add_network(const std::string& name, const std::string& pc_address,
                     const std::vector<std::string>& device_addresses, bool default_route = false) {
        pc_.add_network(name, pc_address, device_addresses, default_route);
        return pc_.ok();
    }

    // The finder's defaults: the limited broadcast on the boxes' and agents' own ports.
    BoxNetwork network() {
        BoxNetwork n;
        n.report = [this](const std::string& text) {
            std::lock_guard lock(mutex_);
            errors_.push_back(text);
        };
        return n;
    }
    std::vector<std::string> errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }

    // Both searches on the PC; the networks searched.
    std::vector<SearchPath> search(BoxList& list, const BoxNetwork& net) {
        std::vector<SearchPath> searched;
        EXPECT_TRUE(pc_.on_pc([&] { searched = DiscoverAll(&list, net, "gormel"); }));
        return searched;
    }

    // The grace lets the devices answer before a quiet window is declared.
    platform::clock::VirtualClockScope clock_{0, std::chrono::milliseconds(100)};
    SimulatedPc pc_;

private:
    std::mutex mutex_;
    std::vector<std::string> errors_;
};

// Without a default route the limited broadcast has no route of its own: it goes out on the
// camera interface itself, and so do the commands.
TEST_F(PcNetworks, FindsAndCommandsTheDevicesOfACameraNetworkWithoutADefaultRoute) {
    if (!add_network("camera0", "10.41.2.1/24", {"10.41.2.50/24", "10.41.2.60/24"}))
        GTEST_SKIP() << pc_.problem();
    std::unique_ptr<FakeBoxNetwork> boxes;
    std::unique_ptr<FakeSnmpAgent> agent;
    std::unique_ptr<BootpListener> bootp;
    ASSERT_TRUE(pc_.on_network("camera0", [&] {
        boxes = std::make_unique<FakeBoxNetwork>(
            std::vector<FakeBox>{{host_order("10.41.2.50"), "KB-7 on the camera network",
                                  CapabilityReply(0x4B, inet_addr("255.255.255.0"), 0, kMac)}},
            49152);
        FakeSerialServer server;
        server.address = host_order("10.41.2.60");
        agent = std::make_unique<FakeSnmpAgent>(std::vector{server}, 161);
        bootp = std::make_unique<BootpListener>(68);
    }));
    ASSERT_TRUE(boxes->listening() && agent->listening() && bootp->listening());

    const BoxNetwork net = network();
    BoxList list;
    EXPECT_EQ(names(search(list, net)), std::vector<std::string>{"camera0"});
    EXPECT_EQ(errors(), std::vector<std::string>{});
    ASSERT_EQ(list.size(), 2u);
    iKLXBox& box = *list[0];
    iKLXBox& server = *list[1];
    EXPECT_EQ(dotted_address(box.address), "10.41.2.50");
    EXPECT_EQ(box.description, "KB-7 on the camera network");
    EXPECT_EQ(box.capabilities, 0x4Bu);
    EXPECT_EQ(box.found_on.name, "camera0");
    EXPECT_EQ(dotted_address(server.address), "10.41.2.60");
    EXPECT_EQ(server.description, "Droskel");
    EXPECT_EQ(server.found_on.name, "camera0");

    bool sent = false;
    ASSERT_TRUE(pc_.on_pc([&] {
        sent = box.ChangeIP(0x0A290233, inet_addr("255.255.255.0")) && box.Reset() &&
               server.ChangeIP(0x0A29023D, inet_addr("255.255.255.0"));
    }));
    EXPECT_TRUE(sent);
    ASSERT_TRUE(boxes->wait_received(4, 2000));
    const auto got = boxes->received();
    EXPECT_EQ(got[0].bytes, BoxQuery("Who?"));
    EXPECT_EQ(got[1].bytes, BoxQuery("Get?"));
    EXPECT_EQ(got[2].bytes, ChangeIpDatagram(box, 0x0A290233, inet_addr("255.255.255.0")));
    EXPECT_EQ(got[3].bytes, ResetDatagram(box));
    ASSERT_TRUE(bootp->wait_received(1, 2000));
    EXPECT_EQ(bootp->received()[0].bytes,
              BootpReply(FakeSerialServer{}.mac, 0x0A29023D, inet_addr("255.255.255.0")));
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

// The routing would send the broadcast to the office network alone; the search goes out on both,
// and the box's commands only where it answered.
TEST_F(PcNetworks, FindsTheBoxOfACameraNetworkBesideAnOfficeNetworkWithTheDefaultRoute) {
    if (!add_network("office0", "10.41.1.1/24", {"10.41.1.50/24"}, true) ||
        !add_network("camera0", "10.41.2.1/24", {"10.41.2.50/24"}))
        GTEST_SKIP() << pc_.problem();
    std::unique_ptr<FakeBoxNetwork> office; // hears the boxes' port, is no box
    std::unique_ptr<FakeBoxNetwork> camera;
    ASSERT_TRUE(pc_.on_network("office0", [&] {
        office = std::make_unique<FakeBoxNetwork>(std::vector<FakeBox>{}, 49152);
    }));
    ASSERT_TRUE(pc_.on_network("camera0", [&] {
        camera = std::make_unique<FakeBoxNetwork>(
            std::vector<FakeBox>{
                {host_order("10.41.2.50"), "KB-7", CapabilityReply(0x03, 0, 0, {})}},
            49152);
    }));
    ASSERT_TRUE(office->listening() && camera->listening());

    const BoxNetwork net = network();
    BoxList list;
    EXPECT_EQ(names(search(list, net)), (std::vector<std::string>{"office0", "camera0"}));
    EXPECT_EQ(errors(), std::vector<std::string>{});
    ASSERT_EQ(list.size(), 1u);
    iKLXBox& box = *list[0];
    EXPECT_EQ(dotted_address(box.address), "10.41.2.50");
    EXPECT_EQ(box.capabilities, 0x03u);
    EXPECT_EQ(box.found_on.name, "camera0");

    bool sent = false;
    ASSERT_TRUE(pc_.on_pc([&] { sent = box.ChangeIP(0x0A290233, 0) && box.Reset(); }));
    EXPECT_TRUE(sent);
    ASSERT_TRUE(camera->wait_received(4, 2000));
    EXPECT_EQ(camera->received()[2].bytes, ChangeIpDatagram(box, 0x0A290233, 0));
    EXPECT_EQ(camera->received()[3].bytes, ResetDatagram(box));
    const auto heard = office->received();
    ASSERT_EQ(heard.size(), 2u) << "a command went out on the office network";
    EXPECT_EQ(heard[0].bytes, BoxQuery("Who?"));
    EXPECT_EQ(heard[1].bytes, BoxQuery("Get?"));
    EXPECT_EQ(heard[0].from_address, host_order("10.41.1.1"));
}

// An interface that went down after the interfaces were listed: its failure is told once for
// both searches, by name, and the networks on either side of it are still searched. A command
// that fails later is told through the caller's own sink.
TEST_F(PcNetworks, AFailingInterfaceIsToldOnceAndStopsNoOther) {
    if (!add_network("camera0", "10.41.2.1/24", {"10.41.2.50/24"}) ||
        !add_network("spare0", "10.41.3.1/24", {"10.41.3.50/24"}) ||
        !add_network("camera1", "10.41.4.1/24", {"10.41.4.50/24"}))
        GTEST_SKIP() << pc_.problem();
    std::unique_ptr<FakeBoxNetwork> first;
    std::unique_ptr<FakeBoxNetwork> second;
    ASSERT_TRUE(pc_.on_network("camera0", [&] {
        first = std::make_unique<FakeBoxNetwork>(
            std::vector<FakeBox>{{host_order("10.41.2.50"), "KB-A", std::nullopt}}, 49152);
    }));
    ASSERT_TRUE(pc_.on_network("camera1", [&] {
        second = std::make_unique<FakeBoxNetwork>(
            std::vector<FakeBox>{
                {host_order("10.41.4.50"), "KB-B", CapabilityReply(0x01, 0, 0, {})}},
            49152);
    }));
    std::vector<platform::Ipv4Interface> listed;
    ASSERT_TRUE(pc_.on_pc([&] { listed = platform::ipv4_interfaces(); }));
    ASSERT_TRUE(pc_.run("ip link set spare0 down"));

    BoxNetwork net = network();
    net.interfaces = [listed] { return listed; };
    BoxList list;
    EXPECT_EQ(names(search(list, net)), (std::vector<std::string>{"camera0", "camera1"}));
    EXPECT_EQ(errors(),
              std::vector<std::string>{"Failed sendto() on spare0: Network is unreachable\n"});
    ASSERT_EQ(list.size(), 2u);
    // The two networks answer in either order.
    iKLXBox& a = *list[list[0]->description == "KB-A" ? 0 : 1];
    iKLXBox& b = *list[list[0]->description == "KB-A" ? 1 : 0];
    EXPECT_EQ(a.description, "KB-A");
    EXPECT_EQ(a.found_on.name, "camera0");
    EXPECT_EQ(b.description, "KB-B");
    EXPECT_EQ(b.found_on.name, "camera1");

    ASSERT_TRUE(pc_.run("ip link set camera1 down"));
    bool reset = true;
    ASSERT_TRUE(pc_.on_pc([&] { reset = b.Reset(); }));
    EXPECT_FALSE(reset);
    EXPECT_EQ(errors().back(), "Failed sendto() on camera1: Network is unreachable");
}

} // namespace
