// The SNMP request byte for byte, read back by net-snmp; the search of serial device servers
// against simulated agents whose replies net-snmp encoded.
#include "boxfinder/discovery.h"
#include "boxfinder/snmp_request.h"

#include "loopback_network.h"
#include "netsnmp_codec.h"
#include "platform/run_program.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

using namespace boxfinder;
using namespace boxfinder::simulated;
using Bytes = std::vector<uint8_t>;

TEST(SnmpGetRequest, Is102BytesForTheDefaultCommunity) {
    const Bytes expected = {
        0x30, 0x64, 0x02, 0x01, 0x00, 0x04, 0x06, 'g', 'o', 'r', 'm', 'e', 'l', 0xA0, 0x57, 0x02,
        0x04, 0x12, 0x34, 0x47, 0x11, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x49,
        // sysDescr.0, sysLocation.0, sysName.0
        0x30, 0x0C, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00, 0x05, 0x00, 0x30,
        0x0C, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x06, 0x00, 0x05, 0x00, 0x30, 0x0C,
        0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05, 0x00, 0x05, 0x00,
        // ifPhysAddress.1
        0x30, 0x0E, 0x06, 0x0A, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x02, 0x02, 0x01, 0x06, 0x01, 0x05,
        0x00,
        // ipAdEntNetMask
        0x30, 0x0D, 0x06, 0x09, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x04, 0x14, 0x01, 0x03, 0x05, 0x00};
    ASSERT_EQ(expected.size(), 102u);
    EXPECT_EQ(SnmpGetRequest(kDefaultCommunity), expected);
}

TEST(SnmpGetRequest, ReadsBackThroughNetSnmpForEachCommunityLength) {
    for (const std::string& community : {std::string("gormel"), std::string("plant-7"),
                                         std::string(40, 'c'), std::string(200, 'k')}) {
        SCOPED_TRACE(community.size());
        const Bytes request = SnmpGetRequest(community);
        if (community.size() <= 33) { // the outer length still fits the short form
            EXPECT_EQ(request.size(), 96 + community.size());
        }
        const auto m = netsnmp_codec::decode(request);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->community, community);
        EXPECT_EQ(m->command, 0xA0);
        EXPECT_EQ(m->request_id, 0x12344711);
        std::vector<std::string> oids;
        for (const auto& b : m->bindings) {
            oids.push_back(b.oid);
            EXPECT_EQ(b.type, 0x05);
        }
        EXPECT_EQ(oids, (std::vector<std::string>{"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.6.0",
                                                  "1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.2.2.1.6.1",
                                                  "1.3.6.1.2.1.4.20.1.3"}));
    }
}

TEST(SnmpGetRequest, OurAgentEncoderMatchesNetSnmp) {
    FakeSerialServer server;
    server.netmask = inet_addr("255.255.0.0");
    const std::string mac(reinterpret_cast<const char*>(server.mac.data()), 6);
    netsnmp_codec::Message m;
    m.community = "gormel";
    m.command = 0xA2;
    m.request_id = kSnmpRequestId;
    m.bindings = {{kSysDescr, 0x04, server.description},
                  {kSysLocation, 0x04, ""},
                  {kSysName, 0x04, "ds"},
                  {kIfPhysAddress, 0x04, mac},
                  {kIpAdEntNetMask, 0x40, std::string("\xFF\xFF\x00\x00", 4)}};
    EXPECT_EQ(SerialServerResponse(server, kSnmpRequestId), netsnmp_codec::encode(m));
}

class SerialServerSearch : public test_support::LoopbackNetwork {};

FakeSerialServer encoded(uint32_t address, Bytes reply) {
    FakeSerialServer s;
    s.address = address;
    s.reply = std::move(reply);
    return s;
}

TEST_F(SerialServerSearch, ListsTheDeviceServersThatAnswer) {
    const std::string text = "AK-NORD, SERIAL DEVICE SERVER, XT-MACRO";
    const std::string mac1("\x00\x40\x9D\x00\x00\x21", 6), mac2("\x00\x40\x9D\x00\x00\x22", 6);
    FakeSnmpAgent agent({
        encoded(loopback(21), netsnmp_codec::serial_server_reply(
                                  text + " 8", mac1, std::string("\xFF\xFF\xFF\x00", 4))),
        encoded(loopback(22), netsnmp_codec::serial_server_reply(text, mac2, std::nullopt)),
        encoded(loopback(23), netsnmp_codec::serial_server_reply(text.substr(0, 30), mac1, {})),
        encoded(loopback(24), Bytes{0x30, 0x80, 0x00, 0x00}),
        encoded(loopback(25), netsnmp_codec::serial_server_reply(text, mac1, {})), // listed
    });
    const BoxNetwork net = network(0, agent.port());
    BoxList list;
    auto known = std::make_unique<KLXBox>(net);
    known->address = htonl(loopback(25));
    list.push_back(std::move(known));

    ASSERT_EQ(DiscoverSerialServers(&list, net, "gormel"), 0);
    ASSERT_EQ(list.size(), 3u);
    const iKLXBox& first = *list[1];
    EXPECT_EQ(first.address, htonl(loopback(21)));
    EXPECT_EQ(first.description, "Droskel");
    EXPECT_EQ(first.capabilities, 0x4Au);
    EXPECT_TRUE(first.answered);
    EXPECT_EQ(first.netmask, inet_addr("255.255.255.0"));
    EXPECT_EQ(first.mac, (MacAddress{0x00, 0x40, 0x9D, 0x00, 0x00, 0x21}));
    EXPECT_EQ(list[2]->address, htonl(loopback(22)));
    EXPECT_EQ(list[2]->netmask, 0u);
    EXPECT_TRUE(errors().empty());

    // The agent saw the request with the community asked for.
    const auto requests = agent.received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes, SnmpGetRequest("gormel"));
}

// Answers every request with a valid reply, but from another port than the agents'.
class WrongPortAgent final : public UdpResponder {
public:
    WrongPortAgent() { start(); }
    ~WrongPortAgent() override { stop(); }

protected:
    std::vector<Answer> answer(const ReceivedDatagram& d) override {
        FakeSerialServer server;
        other_.send_from(loopback(30), d.from_address, d.from_port,
                         SerialServerResponse(server, kSnmpRequestId));
        return {};
    }

private:
    BootpListener other_;
};

TEST_F(SerialServerSearch, RepliesFromAnotherPortDoNotCount) {
    WrongPortAgent agent;
    const BoxNetwork net = network(0, agent.port());
    BoxList list;
    EXPECT_EQ(DiscoverSerialServers(&list, net, "gormel"), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(agent.received().size(), 1u);
}

// The simulated agent answers as a real one does, so other SNMP clients can talk to it: with the
// request's own id and community, and not at all to what is no GetRequest.
TEST(SimulatedSnmpAgent, AnswersEachRequestWithItsIdAndCommunity) {
    FakeSnmpAgent agent({FakeSerialServer{loopback(1)}});
    BootpListener client; // any socket that records what comes back
    netsnmp_codec::Message request;
    request.community = "plant-7";
    request.command = 0xA0;
    request.request_id = 4711;
    request.bindings = {{"1.3.6.1.2.1.1.1.0"}};
    ASSERT_TRUE(
        client.send_from(loopback(1), loopback(1), agent.port(), netsnmp_codec::encode(request)));
    ASSERT_TRUE(client.wait_received(1, 5000));
    const auto answer = netsnmp_codec::decode(client.received()[0].bytes);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->command, 0xA2);
    EXPECT_EQ(answer->request_id, 4711);
    EXPECT_EQ(answer->community, "plant-7");
    ASSERT_FALSE(answer->bindings.empty());
    EXPECT_EQ(answer->bindings[0].oid, "1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(answer->bindings[0].value, "AK-NORD, SERIAL DEVICE SERVER, XT-MACRO 4");

    // A GetResponse sent to it, or bytes that are no message, get no answer.
    request.command = 0xA2;
    ASSERT_TRUE(
        client.send_from(loopback(1), loopback(1), agent.port(), netsnmp_codec::encode(request)));
    ASSERT_TRUE(client.send_from(loopback(1), loopback(1), agent.port(), Bytes{1, 2, 3}));
    ASSERT_TRUE(agent.wait_received(3, 5000));
    EXPECT_EQ(client.received().size(), 1u);
}

// net-snmp's own command-line client reads the simulated agent's answer.
TEST(SimulatedSnmpAgent, AnswersNetSnmpsClient) {
    if (platform::testing::run_program("command -v snmpget >/dev/null").exitCode != 0)
        GTEST_SKIP() << "snmpget is not installed";
    FakeSnmpAgent agent({FakeSerialServer{loopback(1)}});
    const auto run = platform::testing::run_program(
        "MIBS= snmpget -v1 -c plant-7 -r0 -t5 -On 127.0.0.1:" + std::to_string(agent.port()) +
        " 1.3.6.1.2.1.1.1.0 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find(".1.3.6.1.2.1.1.1.0 = STRING: \"AK-NORD, SERIAL DEVICE SERVER, "
                           "XT-MACRO 4\""),
              std::string::npos)
        << run.out;
}

TEST_F(SerialServerSearch, WithoutAListNothingIsSent) {
    FakeSnmpAgent agent({});
    EXPECT_EQ(DiscoverSerialServers(nullptr, network(0, agent.port()), "gormel"), -1);
    EXPECT_TRUE(agent.received().empty());
}

} // namespace
