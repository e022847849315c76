// The BER reader on hand-made bytes, and on replies that net-snmp encoded.
#include "boxfinder/ber_reader.h"
#include "boxfinder/snmp_request.h"

#include "netsnmp_codec.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace boxfinder;
using Bytes = std::vector<uint8_t>;

// Feeds single elements from a table to ReadBerElement and expects either a refusal with an empty
// list or exactly one listed element. Whole replies from the netsnmp_codec helper then go through
// the same reader into ReadSerialServerReply, so decoding is checked against a separate encoder.
// The helper with_contents appends a run of equal bytes to a hand-written head, for contents too
// long to spell out.
Bytes with_contents(Bytes head, size_t count, uint8_t fill = 'a') {
    head.insert(head.end(), count, fill);
    return head;
}

// The rows probe both sides of the reader's limits. Lengths may be short or long form: 0x82 0x01
// 0x2C announces two length bytes worth 0x012C = 300. A length that runs past the message or past
// the enclosing sequence is refused, as are indefinite lengths and more than four length bytes.
TEST(BerReader, ReadsOrRefusesEachElement) {
    struct Case {
        const char* what;
        Bytes bytes;
        // 0 for bytes that were read, -1 for a refusal; a refused row leaves the fields below at
        // their defaults.
        int result;
        // Identifier rows decode base 128: 0x2B is 43 = 1 * 40 + 3, giving "1.3.", and 0x81 0x80
        // 0x01 is 1 * 16384 + 0 * 128 + 1 = 16385. The largest arc taken is 4294967295; the next
        // one up is refused.
        uint8_t tag = 0;
        // The size of the decoded value, not of the encoded one. Texts count one more than their
        // characters, so 300 gives 301 and "1.3.16385." gives 11; an integer counts 4 even when it
        // was sent in one byte.
        uint32_t length = 0;
        // False also for well-formed elements too large to keep: a string of 512 bytes, an integer
        // of five or an identifier of 127 is listed with length 0 instead of being refused. A
        // string of 511 bytes still fits.
        bool has_value = false;
        // Sign-extended from the bytes sent: a single 0xFF is -1.
        int32_t integer = 0;
        std::string value = {};
    } cases[] = {
        {"long-form length 0x82 0x01 0x2C", with_contents({0x04, 0x82, 0x01, 0x2C}, 300), 0, 0x04,
         301, true, 0, std::string(300, 'a')},
        {"long-form length of one byte", with_contents({0x04, 0x81, 0x05}, 5), 0, 0x04, 6, true, 0,
         "aaaaa"},
        {"high tag number", {0x1F, 0x01, 0x00}, -1},
        {"indefinite length", {0x30, 0x80, 0x05, 0x00, 0x00, 0x00}, -1},
        {"length of length above 4", {0x04, 0x85, 0, 0, 0, 0, 1, 'a'}, -1},
        {"length past the message", {0x04, 0x05, 'a', 'b'}, -1},
        {"long length past the message", {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, -1},
        {"length bytes missing", {0x04, 0x82, 0x01}, -1},
        {"tag without length", {0x04}, -1},
        {"element past its sequence", {0x30, 0x03, 0x04, 0x05, 'a', 'b', 'c', 'd', 'e'}, -1},
        {"object identifier text",
         {0x06, 0x08, 0x2B, 6, 1, 2, 1, 1, 1, 0},
         0,
         0x06,
         19,
         true,
         0,
         "1.3.6.1.2.1.1.1.0."},
        {"object identifier with a base-128 arc",
         {0x06, 0x04, 0x2B, 0x81, 0x80, 0x01},
         0,
         0x06,
         11,
         true,
         0,
         "1.3.16385."},
        {"object identifier arc of 32 bits",
         {0x06, 0x06, 0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F},
         0,
         0x06,
         16,
         true,
         0,
         "1.3.4294967295."},
        {"object identifier arc above 32 bits",
         {0x06, 0x06, 0x2B, 0x90, 0x80, 0x80, 0x80, 0x00},
         -1},
        {"object identifier arc unterminated", {0x06, 0x02, 0x2B, 0x81}, -1},
        {"object identifier of 127 bytes", with_contents({0x06, 0x7F}, 127, 0x01), 0, 0x06, 0,
         false},
        {"integer of four bytes",
         {0x02, 0x04, 0x12, 0x34, 0x47, 0x11},
         0,
         0x02,
         4,
         true,
         0x12344711},
        {"negative integer", {0x02, 0x01, 0xFF}, 0, 0x02, 4, true, -1},
        {"integer of five bytes", {0x02, 0x05, 1, 0, 0, 0, 0}, 0, 0x02, 0, false},
        {"octet string of 511 bytes", with_contents({0x04, 0x82, 0x01, 0xFF}, 511), 0, 0x04, 512,
         true, 0, std::string(511, 'a')},
        {"octet string of 512 bytes", with_contents({0x04, 0x82, 0x02, 0x00}, 512), 0, 0x04, 0,
         false},
        {"IpAddress",
         {0x40, 0x04, 255, 255, 255, 0},
         0,
         0x40,
         4,
         true,
         0,
         std::string("\xFF\xFF\xFF\x00", 4)},
        {"NULL", {0x05, 0x00}, 0, 0x05, 0, false},
        {"constructed elements are not listed",
         {0x30, 0x04, 0xA2, 0x02, 0x05, 0x00},
         0,
         0x05,
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BerElementList list;
        ASSERT_EQ(ReadBerElement(c.bytes.data(), c.bytes.size(), list), c.result);
        if (c.result != 0) {
            // Nothing may be left behind by a refusal, even when the fault lies inside a sequence
            // whose own header was fine.
            EXPECT_TRUE(list.empty());
            continue;
        }
        // Fatal, because the checks below index the first element. In the nested row 0x30 and 0xA2
        // only wrap the NULL, so one element remains.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].tag, c.tag);
        EXPECT_EQ(list[0].length, c.length);
        EXPECT_EQ(list[0].has_value, c.has_value);
        EXPECT_EQ(list[0].integer, c.integer);
        EXPECT_EQ(list[0].value, c.value);
    }
}

TEST(BerReader, EmptyInputIsAnEmptyList) {
    BerElementList list;
    // A null pointer is allowed together with a size of 0.
    EXPECT_EQ(ReadBerElement(nullptr, 0, list), 0);
    EXPECT_TRUE(list.empty());
}

TEST(BerReader, ListsTheElementsOfANetSnmpReplyInOrder) {
    // The MAC and netmask strings carry explicit sizes because they contain zero bytes, at which a
    // plain literal would end.
    const Bytes reply = netsnmp_codec::serial_server_reply(
        "AK-NORD, SERIAL DEVICE SERVER, XT-MACRO 2", std::string("\x00\x40\x9D\x01\x02\x03", 6),
        std::string("\xFF\xFF\xFC\x00", 4));
    // Empty input reads as a success with no elements, so an encoder failure has to be caught
    // here.
    ASSERT_FALSE(reply.empty());
    BerElementList list;
    ASSERT_EQ(ReadBerElement(reply.data(), reply.size(), list), 0);
    std::vector<uint8_t> tags;
    for (const BerElement& e : list)
        tags.push_back(e.tag);
    // version, community, request id, error status and index, five bindings
    EXPECT_EQ(tags, (std::vector<uint8_t>{2, 4, 2, 2, 2, 6, 4, 6, 4, 6, 4, 6, 4, 6, 0x40}));
    EXPECT_EQ(list[1].value, "gormel");
    // The parent tag names the directly enclosing element: the response PDU for the request id,
    // the binding's own sequence for the last value.
    EXPECT_EQ(list[2].parent_tag, 0xA2);
    EXPECT_EQ(list[2].integer, 0x12344711);
    // Five header elements come first, then pairs, so the fifth identifier is at 5 + 2 * 4 = 13
    // and its value at 14.
    EXPECT_EQ(list[13].value, "1.3.6.1.2.1.4.20.1.3.");
    EXPECT_EQ(list[14].parent_tag, 0x30);

    const auto server = ReadSerialServerReply(list);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->mac, (MacAddress{0x00, 0x40, 0x9D, 0x01, 0x02, 0x03}));
    // inet_addr gives network order, the order in which the reply's bytes were copied.
    EXPECT_EQ(server->netmask, inet_addr("255.255.252.0"));
}

TEST(SerialServerReply, AcceptsOnlyOurResponseWithTheDeviceServerText) {
    // These are 39 characters; the row with 38 drops only the last one and must already fail.
    const std::string prefix = "AK-NORD, SERIAL DEVICE SERVER, XT-MACRO";
    const std::string mac("\x00\x40\x9D\xAA\xBB\xCC", 6);
    const std::string mask("\xFF\xFF\xFF\x00", 4);
    struct Case {
        const char* what;
        Bytes reply;
        // A refused row departs from an acceptable reply in one respect only, such as a request id
        // one higher or the PDU tag of a request, so each condition is tested by itself.
        bool accepted;
        // A reply without a netmask is accepted and leaves 0, whereas a netmask of the wrong size
        // spoils the whole reply.
        uint32_t netmask = 0;
    } cases[] = {
        {"the text exactly", netsnmp_codec::serial_server_reply(prefix, mac, mask), true,
         inet_addr("255.255.255.0")},
        {"more characters after the text",
         netsnmp_codec::serial_server_reply(prefix + "-4 rev. 1.2", mac, mask), true,
         inet_addr("255.255.255.0")},
        {"no netmask", netsnmp_codec::serial_server_reply(prefix, mac, std::nullopt), true, 0},
        {"a shorter text", netsnmp_codec::serial_server_reply(prefix.substr(0, 38), mac, mask),
         false},
        {"another device", netsnmp_codec::serial_server_reply("Linux router", mac, mask), false},
        {"a MAC of 5 bytes", netsnmp_codec::serial_server_reply(prefix, mac.substr(0, 5), mask),
         false},
        {"a MAC of 8 bytes", netsnmp_codec::serial_server_reply(prefix, mac + "xy", mask), false},
        {"a netmask of 3 bytes", netsnmp_codec::serial_server_reply(prefix, mac, mask.substr(0, 3)),
         false},
        {"another request id", netsnmp_codec::serial_server_reply(prefix, mac, mask, 0x12344712),
         false},
        {"a request, not a response",
         netsnmp_codec::serial_server_reply(prefix, mac, mask, 0x12344711, 0xA0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.reply.empty());
        BerElementList list;
        // Refused replies must still decode as BER, which shows that the refusal comes from
        // ReadSerialServerReply.
        ASSERT_EQ(ReadBerElement(c.reply.data(), c.reply.size(), list), 0);
        const auto server = ReadSerialServerReply(list);
        ASSERT_EQ(server.has_value(), c.accepted);
        if (server) {
            EXPECT_EQ(server->netmask, c.netmask);
        }
    }
}

} // namespace
