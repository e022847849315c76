// The SNMP request byte for byte, read back by net-snmp; the search of serial device servers
// against simulated agents whose replies net-snmp encoded.
#include "boxfinder/discovery.h"
#include "boxfinder/snmp_request.h"

#include "loopback_network.h"
#include "netsnmp_codec.h"
#include "platform/run_program.h"
#include "platform/temp_dir.h"

#include <arpa/inet.h>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace boxfinder;
using namespace boxfinder::simulated;
using Bytes = std::vector<uint8_t>;

TEST(SnmpGetRequest, Is102BytesForTheDefaultCommunity) {
    // The lengths nest. The bindings take 3 * 14 + 16 + 15 = 73 bytes (0x49); with their two
    // header bytes, six for the request id and three each for status and index, that makes 87
    // (0x57). Adding the PDU's header, three bytes of version and eight of community gives 100
    // (0x64), and the outer header makes 102.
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
    // The lengths 6, 7, 40 and 200 cross the BER limits: a length up to 127 fits one byte, 40
    // pushes the outer length past that, and 200 also the community's own.
    for (const std::string& community : {std::string("gormel"), std::string("plant-7"),
                                         std::string(40, 'c'), std::string(200, 'k')}) {
        SCOPED_TRACE(community.size());
        const Bytes request = SnmpGetRequest(community);
        // Everything but the community takes 96 bytes while the lengths are short. The outer
        // content is then 94 + n, and 94 + 33 = 127 is the last value that fits one byte; from 34
        // on the header grows.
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
            // A request carries names only, each with a NULL (0x05) in place of the value.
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
    // Compares whole messages, so both encoders must also choose the same length forms and integer
    // widths.
    EXPECT_EQ(SerialServerResponse(server, kSnmpRequestId), netsnmp_codec::encode(m));
}

class SerialServerSearch : public test_support::LoopbackNetwork {};

// A device that sends the given bytes, whatever they are, instead of a reply built from its own
// fields.
FakeSerialServer encoded(uint32_t address, Bytes reply) {
    FakeSerialServer s;
    s.address = address;
    s.reply = std::move(reply);
    return s;
}

// Of the five devices, 21 and 22 are to be added. The others must not be: 23's description is cut
// off before "XT-MACRO", 24 sends an empty sequence, and 25 is in the list already.
TEST_F(SerialServerSearch, ListsTheDeviceServersThatAnswer) {
    const std::string text = "AK-NORD, SERIAL DEVICE SERVER, XT-MACRO";
    // The length is given because the bytes contain zeros; without it the string would end at the
    // first byte, 0x00.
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
    // The list keeps the address in network byte order, the simulated devices in host order, hence
    // the htonl here and below.
    known->address = htonl(loopback(25));
    list.push_back(std::move(known));

    ASSERT_EQ(DiscoverSerialServers(&list, net, "gormel"), 0);
    ASSERT_EQ(list.size(), 3u);
    // Entry 0 is the box that was known before; finds are appended after it.
    const iKLXBox& first = *list[1];
    EXPECT_EQ(first.address, htonl(loopback(21)));
    EXPECT_EQ(first.description, "Droskel");
    EXPECT_EQ(first.capabilities, 0x4Au);
    EXPECT_TRUE(first.answered);
    EXPECT_EQ(first.netmask, inet_addr("255.255.255.0"));
    EXPECT_EQ(first.mac, (MacAddress{0x00, 0x40, 0x9D, 0x00, 0x00, 0x21}));
    EXPECT_EQ(list[2]->address, htonl(loopback(22)));
    // Without a netmask binding the reply still counts, and the netmask stays 0.
    EXPECT_EQ(list[2]->netmask, 0u);
    EXPECT_TRUE(errors().empty());

    // The agent saw the request with the community asked for.
    const auto requests = agent.received();
    // A single request serves all five devices; the finder does not ask them one by one.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes, SnmpGetRequest("gormel"));
}

// Answers every request with a valid reply, but from another port than the agents'.
class WrongPortAgent final : public UdpResponder {
public:
    WrongPortAgent() { start(); }
    // Stopped here and not left to the base class: once this destructor is done, other_ and the
    // override of answer() are gone.
    ~WrongPortAgent() override { stop(); }

protected:
    std::vector<Answer> answer(const ReceivedDatagram& d) override {
        FakeSerialServer server;
        // The reply leaves through other_, whose port differs from the one asked. The empty result
        // keeps the responder from sending one itself.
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
    // Shows that the search did ask, so the empty list means a reply turned down, not a request
    // never sent.
    EXPECT_EQ(agent.received().size(), 1u);
}

// The simulated agent answers as a real one does, so other SNMP clients can talk to it: with the
// request's own id and community, the objects asked for and nothing else, the version 1 error
// for an object it does not serve and the version 2c exceptions, and not at all to what is no
// GetRequest of those versions.
TEST(SimulatedSnmpAgent, AnswersTheObjectsAskedForInVersion1And2c) {
    FakeSerialServer server;
    server.netmask = inet_addr("255.255.0.0");
    const std::string mac(reinterpret_cast<const char*>(server.mac.data()), 6);
    using B = netsnmp_codec::Binding;
    const B null_sys_up_time{"1.3.6.1.2.1.1.3.0", 0x05, ""};
    // Version 0 on the wire is version 1, and 1 is 2c. In version 1 one bad object fails the whole
    // request: status 2 (noSuchName), the index counted from 1, and all bindings back without
    // values. Version 2c keeps status 0 and marks each binding: 0x81 (noSuchInstance) where the
    // object is served under another instance, 0x80 (noSuchObject) where it is not served at all.
    const struct {
        const char* what;
        long version;
        std::vector<std::string> asked;
        long error_status, error_index;
        std::vector<B> bindings;
    } cases[] = {
        {"two objects, in the order asked",
         0,
         {kIfPhysAddress, kSysName},
         0,
         0,
         {{kIfPhysAddress, 0x04, mac}, {kSysName, 0x04, "ds"}}},
        {"the netmask column as the finder asks it",
         0,
         {kIpAdEntNetMask},
         0,
         0,
         {{kIpAdEntNetMask, 0x40, std::string("\xFF\xFF\x00\x00", 4)}}},
        {"version 1, an object not served",
         0,
         {kSysName, "1.3.6.1.2.1.1.3.0"},
         2,
         2,
         {{kSysName, 0x05, ""}, null_sys_up_time}},
        {"version 1, another instance of a served object",
         0,
         {"1.3.6.1.2.1.1.1.5"},
         2,
         1,
         {{"1.3.6.1.2.1.1.1.5", 0x05, ""}}},
        {"version 2c, each binding its own",
         1,
         {kSysDescr, "1.3.6.1.2.1.1.1.5", "1.3.6.1.2.1.1.1", "1.3.6.1.2.1.1.99.0",
          "1.3.6.1.4.1.9.1.0"},
         0,
         0,
         {{kSysDescr, 0x04, server.description},
          {"1.3.6.1.2.1.1.1.5", 0x81, ""},
          {"1.3.6.1.2.1.1.1", 0x81, ""},
          {"1.3.6.1.2.1.1.99.0", 0x80, ""},
          {"1.3.6.1.4.1.9.1.0", 0x80, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        netsnmp_codec::Message request;
        request.version = c.version;
        request.community = "plant-7";
        request.command = 0xA0;
        // Differs from kSnmpRequestId, so an agent that answered with the finder's fixed id would
        // fail.
        request.request_id = 4711;
        for (const std::string& oid : c.asked)
            request.bindings.push_back({oid, 0x05, ""});
        const auto answer = SerialServerAnswer(server, netsnmp_codec::encode(request));
        ASSERT_TRUE(answer);
        const auto m = netsnmp_codec::decode(*answer);
        ASSERT_TRUE(m) << "net-snmp refuses the answer";
        EXPECT_EQ(m->version, c.version);
        EXPECT_EQ(m->command, 0xA2);
        EXPECT_EQ(m->request_id, 4711);
        EXPECT_EQ(m->community, "plant-7");
        EXPECT_EQ(m->error_status, c.error_status);
        EXPECT_EQ(m->error_index, c.error_index);
        ASSERT_EQ(m->bindings.size(), c.bindings.size());
        for (size_t i = 0; i < c.bindings.size(); ++i) {
            EXPECT_EQ(m->bindings[i].oid, c.bindings[i].oid) << i;
            EXPECT_EQ(m->bindings[i].type, c.bindings[i].type) << i;
            EXPECT_EQ(m->bindings[i].value, c.bindings[i].value) << i;
        }
    }

    // A GetResponse, a version 3 message or bytes that are no message get no answer.
    netsnmp_codec::Message response;
    response.command = 0xA2;
    response.bindings = {{kSysDescr, 0x05, ""}};
    EXPECT_FALSE(SerialServerAnswer(server, netsnmp_codec::encode(response)));
    Bytes version3 = SnmpGetRequest("gormel");
    // The message starts 30 64 02 01 00, so index 4 is the version's value; the rest stays a valid
    // request.
    version3[4] = 3;
    EXPECT_FALSE(SerialServerAnswer(server, version3));
    EXPECT_FALSE(SerialServerAnswer(server, Bytes{1, 2, 3}));
}

// The agent on its socket, as one among several behind the SNMP port.
TEST(SimulatedSnmpAgent, AnswersEachRequestFromItsServersAddress) {
    FakeSnmpAgent agent({FakeSerialServer{loopback(1), {}}});
    BootpListener client; // any socket that records what comes back
    ASSERT_TRUE(client.send_from(loopback(1), loopback(1), agent.port(), SnmpGetRequest("x")));
    ASSERT_TRUE(client.send_from(loopback(1), loopback(1), agent.port(), Bytes{1, 2, 3}));
    // The agent must have taken both datagrams before the client's count of one answer says
    // anything about the second, malformed one.
    ASSERT_TRUE(agent.wait_received(2, 5000));
    ASSERT_TRUE(client.wait_received(1, 5000));
    const auto got = client.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].from_address, loopback(1));
    // The expected bytes come from a default server: the address shows in the sender of the
    // datagram, not in the reply's content.
    EXPECT_EQ(got[0].bytes, SerialServerResponse(FakeSerialServer{}, kSnmpRequestId, "x"));
}

// net-snmp's own command-line client asks the simulated agent in both versions.
TEST(SimulatedSnmpAgent, AnswersNetSnmpsClient) {
    if (platform::testing::run_program("command -v snmpget >/dev/null").exitCode != 0)
        GTEST_SKIP() << "snmpget is not installed";
    FakeSnmpAgent agent({FakeSerialServer{loopback(1), {}}});
    // The client keeps its files in a folder of the test's own: on a machine where it never ran,
    // it would otherwise make its system folder and say so in the output compared below.
    const platform::testing::TempDir persistent("snmp-persistent");
    std::filesystem::create_directory(persistent.path / "cert_indexes");
    const std::string description =
        ".1.3.6.1.2.1.1.1.0 = STRING: \"AK-NORD, SERIAL DEVICE SERVER, XT-MACRO 4\"";
    // -Cf keeps snmpget from dropping the failed object and asking again, so the version 1 error
    // itself is printed, with exit code 2. Version 2c's exceptions are ordinary values and leave
    // the exit code at 0.
    const struct {
        const char* options;
        const char* oids;
        int exit_code;
        std::string out;
    } cases[] = {
        {"-v1", "1.3.6.1.2.1.1.5.0 1.3.6.1.2.1.2.2.1.6.1", 0,
         ".1.3.6.1.2.1.1.5.0 = STRING: \"ds\"\n"
         ".1.3.6.1.2.1.2.2.1.6.1 = Hex-STRING: 00 40 9D 12 34 56 \n"},
        {"-v1 -Cf", "1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.3.0", 2,
         "Error in packet\nReason: (noSuchName) There is no such variable name in this MIB.\n"
         "Failed object: .1.3.6.1.2.1.1.3.0\n\n"},
        {"-v2c", "1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.1.5 1.3.6.1.2.1.1.99.0", 0,
         description +
             "\n"
             ".1.3.6.1.2.1.1.1.5 = No Such Instance currently exists at this OID\n"
             ".1.3.6.1.2.1.1.99.0 = No Such Object available on this agent at this OID\n"},
        {"-v2c", "1.3.6.1.2.1.4.20.1.3", 0, ".1.3.6.1.2.1.4.20.1.3 = IpAddress: 0.0.0.0\n"},
    };
    for (const auto& c : cases) {
        // An empty MIBS loads no MIB files and -On prints numeric names, so the output does not
        // depend on the machine's setup. -r0 turns off repeats, -t5 waits five seconds, and 2>&1
        // brings in the error text, which goes to stderr.
        const auto run = platform::testing::run_program(
            "SNMP_PERSISTENT_DIR='" + persistent.path.string() + "' MIBS= snmpget " + c.options +
            " -c plant-7 -r0 -t5 -On 127.0.0.1:" + std::to_string(agent.port()) + " " + c.oids +
            " 2>&1");
        EXPECT_EQ(run.exitCode, c.exit_code) << c.options << " " << c.oids << "\n" << run.out;
        EXPECT_EQ(run.out, c.out) << c.options << " " << c.oids;
    }
}

TEST_F(SerialServerSearch, WithoutAListNothingIsSent) {
    // The agent records what it hears even with no servers, so an empty record means nothing was
    // sent.
    FakeSnmpAgent agent({});
    EXPECT_EQ(DiscoverSerialServers(nullptr, network(0, agent.port()), "gormel"), -1);
    EXPECT_TRUE(agent.received().empty());
}

} // namespace
