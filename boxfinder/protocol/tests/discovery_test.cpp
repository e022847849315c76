// The box search and the box commands against simulated boxes: on loopback with the ports
// pointed at them, and with the real broadcast address and ports in a private network.
#include "boxfinder/box_datagrams.h"
#include "boxfinder/discovery.h"
#include "boxfinder/search_paths.h"
#include "boxfinder/simulated/test_network.h"

#include "loopback_network.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

namespace {

using namespace boxfinder;
using namespace boxfinder::simulated;

// Before any thread starts: each test program broadcasts in a network of its own.
const bool g_broadcast_network = enter_broadcast_network();

const MacAddress kMac{0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};

class BoxSearch : public test_support::LoopbackNetwork {};

TEST_F(BoxSearch, AsksWhoThenGetWith64ZeroFilledBytes) {
    FakeBoxNetwork boxes({});
    BoxList list;
    DiscoverBoxes(&list, network(boxes.port()));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(errors().empty());
    const auto got = boxes.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, BoxQuery("Who?"));
    EXPECT_EQ(got[1].bytes, BoxQuery("Get?"));
    EXPECT_EQ(got[0].from_port, got[1].from_port);
}

TEST_F(BoxSearch, ListsEachAddressOnceWithItsCapabilities) {
    FakeBoxNetwork boxes({
        {loopback(2), "Kelvabox KB-7 Line 3",
         CapabilityReply(0x7F, inet_addr("255.255.255.0"), 5001, kMac)},
        {loopback(2), "a second answer from the same address", std::nullopt},
        {loopback(3), "Kelvabox without capability reply", std::nullopt},
        {loopback(4), std::nullopt, CapabilityReply(0x7F, 0, 1, kMac)}, // never described
        {loopback(5), std::string(70, 'L'), CapabilityReply(0x03, 0, 0, {}, 2)},
    });
    BoxList list;
    DiscoverBoxes(&list, network(boxes.port()));
    ASSERT_EQ(list.size(), 3u);

    const iKLXBox& full = *list[0];
    EXPECT_EQ(full.address, htonl(loopback(2)));
    EXPECT_EQ(full.description, "Kelvabox KB-7 Line 3");
    EXPECT_TRUE(full.answered);
    EXPECT_EQ(full.capabilities, 0x7Fu);
    EXPECT_EQ(full.netmask, inet_addr("255.255.255.0"));
    EXPECT_EQ(full.update_port, 5001);
    EXPECT_EQ(full.mac, kMac);

    const iKLXBox& plain = *list[1];
    EXPECT_EQ(plain.address, htonl(loopback(3)));
    EXPECT_FALSE(plain.answered);
    EXPECT_EQ(plain.capabilities, 0u);
    EXPECT_EQ(plain.mac, MacAddress{});

    // A description is read from the first 64 bytes and kept to 63 characters.
    EXPECT_EQ(list[2]->description, std::string(63, 'L'));
    EXPECT_EQ(list[2]->capabilities, 0x03u);
}

// Only what reads as a box's answer, from the boxes' port, is a box: noise and a stray text from
// another port are not listed.
TEST_F(BoxSearch, ListsOnlyAnswersThatAreBoxAnswers) {
    const Bytes noise = {0x12, 0x9C, 0x03, 'K', 0x00, 0x7F, 0xFF, 0x10, 'B', 0x00, 0x00, 0x01};
    FakeBoxNetwork boxes({
        {loopback(2), "Kelvabox KB-7", std::nullopt},
        {loopback(3), std::nullopt, std::nullopt, noise},
        {loopback(4), std::nullopt, std::nullopt, Bytes{'K', 'B', '-', '9'}}, // no zero byte
        {loopback(5), std::nullopt, CapabilityReply(0x7F, 0, 1, kMac), noise},
    });
    BootpListener elsewhere;
    BoxNetwork net = network(boxes.port());
    BoxList list;
    std::thread stray([&] {
        // A description, but from another port than the boxes'.
        ASSERT_TRUE(boxes.wait_received(1, 5000));
        elsewhere.send_from(loopback(6), loopback(1), net.local_port, {'K', 'B', '-', '6', 0});
    });
    DiscoverBoxes(&list, net);
    stray.join();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->description, "Kelvabox KB-7");
    EXPECT_TRUE(errors().empty());
}

TEST_F(BoxSearch, TellsABindFailureAndSendsNothing) {
    FakeBoxNetwork boxes({});
    // The squatter shares its port only with sockets that ask for it; the finder does not.
    FakeBoxNetwork squatter({});
    BoxNetwork net = network(boxes.port());
    net.local_port = squatter.port();
    BoxList list;
    DiscoverBoxes(&list, net);
    EXPECT_EQ(errors(), std::vector<std::string>{"Failed bind() (98)"});
    EXPECT_TRUE(boxes.received().empty());
}

// A host that keeps sending to the finder's port must not hold the search open: each query
// listens a bounded time in all, while a quiet window still ends it sooner.
TEST_F(BoxSearch, EndsWhileAHostKeepsSending) {
    FakeBoxNetwork boxes({{loopback(2), "Kelvabox KB-7", std::nullopt}});
    BoxNetwork net = network(boxes.port());
    net.search_limit_ms = 1000;
    std::atomic<bool> searching{true};
    std::thread chatter([&] {
        BootpListener sender;
        const Bytes text = {'n', 'o', 'i', 's', 'e', 0};
        while (searching) {
            platform::clock::sleep_ms(100); // a datagram every 100 ms of the finder's time,
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // time for the box to answer
            sender.send_from(loopback(9), loopback(1), net.local_port, text);
        }
    });
    BoxList list;
    // Without the bound the search would never end: wait for it a generous real time at most.
    auto search = std::async(std::launch::async, [&] { DiscoverBoxes(&list, net); });
    const bool ended = search.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the search was still going while the host kept sending";
    EXPECT_TRUE(searching) << "the host stopped first";
    searching = false;
    chatter.join();
    if (!ended)
        return; // `search` cannot end while the host sends; stopping the host ends it
    ASSERT_EQ(list.size(), 1u) << "what came from another port than the boxes' was listed";
    EXPECT_EQ(list[0]->description, "Kelvabox KB-7");
}

// On a host without a route for the broadcast every query of a search fails alike: the search
// says so once, with the system's reason and that no interface broadcasts, and ends as a quiet
// one.
TEST_F(BoxSearch, AFailedSendIsToldOnceWithItsReason) {
    BoxNetwork net = network();
    const BoxNetwork plain;
    net.broadcast = plain.broadcast;
    BoxList list;
    int server_search = 1;
    if (!run_without_routes([&] {
            DiscoverBoxes(&list, net);
            server_search = DiscoverSerialServers(&list, net, "gormel");
        }))
        GTEST_SKIP() << "no network namespace (needs root or a user namespace)";
    const std::string why =
        std::string("Failed sendto(): Network is unreachable\n") + kNoBroadcastInterface + "\n";
    EXPECT_EQ(errors(), (std::vector<std::string>{why, why})) << "one for each of the searches";
    EXPECT_EQ(server_search, 0);
    EXPECT_TRUE(list.empty());
}

// A PC whose only network is loopback (its cable out): the search finds no way out, and says so
// once for both searches, naming the system's reason, that no interface but loopback broadcasts
// and what to do; nothing counts as searched.
TEST_F(BoxSearch, OnLoopbackAloneTheSearchSaysNothingBroadcastsAndWhatToDo) {
    BoxNetwork net = network();
    const BoxNetwork plain;
    net.broadcast = plain.broadcast;
    net.box_port = plain.box_port;
    BoxList list;
    std::vector<SearchPath> searched{SearchPath{}};
    if (!run_on_loopback_only([&] { searched = DiscoverAll(&list, net, "gormel"); }))
        GTEST_SKIP() << "no network namespace with loopback (needs root or a user namespace, "
                        "and ip of iproute2)";
    ASSERT_EQ(errors().size(), 1u);
    const std::string told = errors()[0];
    EXPECT_EQ(told, std::string("Failed sendto(): Network is unreachable\n") +
                        kNoBroadcastInterface + "\n");
    for (const char* words : {"other than loopback can broadcast", "klxfinder_demo"})
        EXPECT_NE(told.find(words), std::string::npos) << words;
    EXPECT_TRUE(searched.empty());
    EXPECT_TRUE(list.empty());
}

TEST_F(BoxSearch, DoesNothingWithoutAList) {
    FakeBoxNetwork boxes({});
    DiscoverBoxes(nullptr, network(boxes.port()));
    EXPECT_TRUE(boxes.received().empty());
}

class BoxCommands : public test_support::LoopbackNetwork {
protected:
    std::unique_ptr<KLXBox> box(const BoxNetwork& net, uint32_t caps) {
        auto b = std::make_unique<KLXBox>(net);
        b->address = htonl(loopback(2));
        b->description = "KB-7";
        b->capabilities = caps;
        return b;
    }
};

TEST_F(BoxCommands, ChangeIpAndResetReachTheBoxPort) {
    FakeBoxNetwork boxes({});
    const BoxNetwork net = network(boxes.port());
    EXPECT_TRUE(
        box(net, kCanChangeIp | kHasNetmask)->ChangeIP(0xC0A80105, inet_addr("255.255.0.0")));
    EXPECT_TRUE(box(net, kCanChangeIp)->ChangeIP(0xC0A80106, 0));
    EXPECT_TRUE(box(net, kCanReset)->Reset());
    ASSERT_TRUE(boxes.wait_received(3, 2000));
    const auto got = boxes.received();
    EXPECT_EQ(got[0].bytes.size(), 44u);
    EXPECT_EQ(got[0].bytes,
              ChangeIpDatagram(*box(net, kHasNetmask), 0xC0A80105, inet_addr("255.255.0.0")));
    ASSERT_EQ(got[1].bytes.size(), 64u);
    EXPECT_EQ(Datagram(got[1].bytes.begin() + 36, got[1].bytes.begin() + 44),
              (Datagram{192, 168, 1, 6, 0, 0, 0, 0}));
    EXPECT_EQ(got[2].bytes, ResetDatagram(*box(net, 0)));
    EXPECT_TRUE(errors().empty());
}

TEST_F(BoxCommands, AFailedSendIsToldWithItsReason) {
    BoxNetwork net = network();
    net.box_port = 0; // no datagram can be sent to port 0
    EXPECT_FALSE(box(net, kCanReset)->Reset());
    EXPECT_EQ(errors(), std::vector<std::string>{"Failed sendto(): Invalid argument"});

    const BoxNetwork plain;
    net = network();
    net.broadcast = plain.broadcast;
    if (!run_without_routes([&] {
            EXPECT_FALSE(box(net, kCanChangeIp)->ChangeIP(0x0A000002, 0));
            EXPECT_FALSE(Droskel(net, htonl(loopback(20)), 0, kMac).ChangeIP(0x0A000003, 0));
        }))
        GTEST_SKIP() << "no network namespace (needs root or a user namespace)";
    EXPECT_EQ(errors(), (std::vector<std::string>{"Failed sendto(): Invalid argument",
                                                  "Failed sendto(): Network is unreachable",
                                                  "Failed sendto(): Network is unreachable\n"}));
}

TEST_F(BoxCommands, DroskelReAddressesWithABootpReply) {
    BootpListener bootp;
    const BoxNetwork net = network(0, 0, bootp.port());
    Droskel server(net, htonl(loopback(20)), 0, kMac);
    EXPECT_TRUE(server.Reset()); // no remote reset: nothing sent
    EXPECT_TRUE(server.ChangeIP(0x0A000014, inet_addr("255.0.0.0")));
    ASSERT_TRUE(bootp.wait_received(1, 2000));
    const auto got = bootp.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, BootpReply(kMac, 0x0A000014, inet_addr("255.0.0.0")));
}

// With the real broadcast address and ports, as on a plant network: out on the camera network.
class BroadcastNetwork : public test_support::LoopbackNetwork {
protected:
    void SetUp() override {
        if (!g_broadcast_network)
            GTEST_SKIP() << boxfinder::simulated::broadcast_network_problem();
    }
    BoxNetwork defaults() {
        BoxNetwork n = network();
        const BoxNetwork plain;
        n.broadcast = plain.broadcast;
        n.box_port = plain.box_port;
        n.local_port = plain.local_port;
        n.snmp_port = plain.snmp_port;
        n.bootp_client_port = plain.bootp_client_port;
        return n;
    }
};

TEST_F(BroadcastNetwork, FindsAndCommandsBoxesOnTheDefaultPorts) {
    FakeBoxNetwork boxes(
        {{loopback(2), "KB-A", CapabilityReply(0x4B, inet_addr("255.0.0.0"), 0, kMac)},
         {loopback(3), "KB-B", std::nullopt}},
        49152);
    FakeBoxNetwork second_listener({}, 49152); // a broadcast reaches every listener
    FakeSnmpAgent agent({FakeSerialServer{}}, 161);
    BootpListener bootp(68);
    const BoxNetwork net = defaults();
    BoxList list;
    DiscoverBoxes(&list, net);
    ASSERT_EQ(DiscoverSerialServers(&list, net, "gormel"), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(dotted_address(list[0]->address), "127.0.0.2");
    EXPECT_EQ(list[0]->mac, kMac);
    EXPECT_EQ(dotted_address(list[1]->address), "127.0.0.3");
    EXPECT_EQ(dotted_address(list[2]->address), "127.0.0.20");
    EXPECT_EQ(list[2]->description, "Droskel");
    EXPECT_EQ(second_listener.received().size(), 2u);
    // The devices answer from this host itself, to the camera interface's address.
    for (const auto& entry : list)
        EXPECT_EQ(entry->found_on.name, kCameraInterface);

    EXPECT_TRUE(list[0]->ChangeIP(0x0A000002, inet_addr("255.0.0.0")));
    EXPECT_TRUE(list[2]->ChangeIP(0x0A000003, 0));
    ASSERT_TRUE(boxes.wait_received(3, 2000));
    EXPECT_EQ(boxes.received()[2].bytes.size(), 44u);
    ASSERT_TRUE(bootp.wait_received(1, 2000));
    EXPECT_EQ(bootp.received()[0].bytes.size(), 300u);
    EXPECT_TRUE(errors().empty());
}

} // namespace
