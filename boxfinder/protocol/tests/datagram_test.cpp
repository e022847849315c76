// The box datagrams and the BOOTP reply, byte for byte.
#include "boxfinder/box_datagrams.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace boxfinder;

Datagram bytes(const std::string& text, size_t size) {
    Datagram d(size, 0);
    std::memcpy(d.data(), text.data(), std::min(text.size(), size));
    return d;
}

TEST(BoxQuery, IsTheTextAndZeroBytesTo64) {
    EXPECT_EQ(BoxQuery("Who?"), bytes("Who?", 64));
    EXPECT_EQ(BoxQuery("Get?"), bytes("Get?", 64));
}

TEST(CapabilityReply, FieldsAreTakenByBitAndLength) {
    // '#', capabilities, two unread bytes, netmask, port (little-endian), MAC
    const uint8_t full[16] = {'#',  0,    0xEE, 0xEE, 255,  255,  240,  0,
                              0x34, 0x12, 0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    struct Case {
        // Each field has its own bit: 0x08 the netmask, 0x20 the port and 0x40 the MAC. With no
        // bit set, even a full-length reply yields none of them.
        uint8_t caps;
        // The lengths sit on both sides of each field's end: the netmask fills bytes 4 to 7 and
        // needs 8, the port ends at 10 and the MAC at 16.
        size_t length;
        bool netmask, port, mac;
    } cases[] = {
        {0x08, 7, false, false, false},  {0x08, 8, true, false, false},
        {0x20, 9, false, false, false},  {0x20, 10, false, true, false},
        {0x40, 15, false, false, false}, {0x40, 16, false, false, true},
        {0x00, 16, false, false, false}, {0x7F, 16, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "caps " << int(c.caps) << " length " << c.length);
        uint8_t reply[16];
        std::memcpy(reply, full, sizeof reply);
        reply[1] = c.caps;
        KLXBox box{BoxNetwork{}};
        // A reply too short for a promised field is still accepted: the field stays zero, yet the
        // capability bit is recorded.
        ASSERT_TRUE(ApplyCapabilityReply(reply, c.length, box));
        EXPECT_TRUE(box.answered);
        EXPECT_EQ(box.capabilities, c.caps);
        EXPECT_EQ(box.netmask, c.netmask ? inet_addr("255.255.240.0") : 0u);
        // The bytes 0x34 0x12 are little-endian and give 0x1234.
        EXPECT_EQ(box.update_port, c.port ? 0x1234 : 0);
        EXPECT_EQ(box.mac, (c.mac ? MacAddress{0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F} : MacAddress{}));
    }
}

TEST(CapabilityReply, OtherRepliesAreNotOne) {
    KLXBox box{BoxNetwork{}};
    // Refused for its first character, which is not '#'; the lone '#' below lacks the capability
    // byte.
    const uint8_t text[] = "Kelvabox";
    const uint8_t lone[] = {'#'};
    EXPECT_FALSE(ApplyCapabilityReply(text, sizeof text, box));
    EXPECT_FALSE(ApplyCapabilityReply(lone, 1, box));
    // A refused reply must not mark the box as answered.
    EXPECT_FALSE(box.answered);
}

// What a box answers "Who?" with is a text ended by its zero byte; what else comes to the
// finder's port (noise, a stray datagram of another protocol) is no description.
TEST(DescriptionReply, IsATextEndedByAZeroByteOrLongerThanTheBytesRead) {
    // Exactly as many characters as are read of a description, leaving no room for a zero byte.
    const std::string long_text(64, 'L');
    const struct {
        const char* what;
        Datagram bytes;
        // True if the datagram held more than the bytes read. Only then may the zero byte be
        // missing: the same 64 characters give a 63-character description with it and none without
        // it.
        bool longer;
        // Empty where the bytes must be refused. Characters from the upper half such as 0xE4 are
        // fine, but control characters, a line break, an empty text or a leading '#' are not.
        std::optional<std::string> description;
    } cases[] = {
        {"text and zero", {'K', 'B', 0}, false, "KB"},
        {"bytes after the zero", {'K', 'B', 0, 'x', 0x01}, false, "KB"},
        {"8-bit characters",
         {'K', 0xE4, 'B', 0},
         false,
         std::string("K\xE4"
                     "B")},
        {"64 bytes of text, more not read", Datagram(long_text.begin(), long_text.end()), true,
         std::string(63, 'L')},
        {"63 characters and zero", bytes(std::string(63, 'L'), 64), false, std::string(63, 'L')},
        {"no zero byte", {'n', 'o', 'i', 's', 'e', '!', 'n', 'o', 'i', 's', 'e', '!'}, false, {}},
        {"64 bytes of text, nothing more", Datagram(long_text.begin(), long_text.end()), false, {}},
        {"control characters",
         {0x12, 0x9C, 0x03, 'K', 0x00, 0x7F, 0xFF, 0x10, 'B', 0, 0, 1},
         false,
         {}},
        {"a line break", {'K', '\n', 'B', 0}, false, {}},
        {"empty text", {0, 'K', 'B', 0}, false, {}},
        {"a capability reply", {'#', 'K', 0}, false, {}},
        {"nothing", {}, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadDescriptionReply(c.bytes.data(), c.bytes.size(), c.longer), c.description)
            << c.what;
}

KLXBox box_with(const std::string& description, uint32_t caps) {
    KLXBox box{BoxNetwork{}};
    box.description = description;
    box.capabilities = caps;
    return box;
}

TEST(ChangeIpDatagram, With44BytesWhenTheBoxTakesANetmask) {
    // The short form is chosen by kHasNetmask: 36 bytes of command and description, 4 of address
    // and 4 of netmask make 44.
    const Datagram d = ChangeIpDatagram(box_with("KB-7", kHasNetmask | kCanChangeIp), 0xC0A80105,
                                        inet_addr("255.255.255.0"));
    Datagram expected = bytes("CIP!KB-7", 44);
    const uint8_t tail[8] = {192, 168, 1, 5, 255, 255, 255, 0};
    // The address goes out most significant byte first, followed by the netmask in the order it
    // was given.
    std::memcpy(expected.data() + 36, tail, 8);
    EXPECT_EQ(d, expected);
}

TEST(ChangeIpDatagram, Otherwise64BytesWithAZeroNetmask) {
    // A description long enough to run under the address and netmask fields.
    const std::string description(63, 'd');
    // Without kHasNetmask the netmask passed in is dropped and its field sent as zeros.
    const Datagram d =
        ChangeIpDatagram(box_with(description, kCanChangeIp), 0x0A000002, inet_addr("255.0.0.0"));
    ASSERT_EQ(d.size(), 64u);
    // The four command characters leave 32 for the description before the address field at 36.
    EXPECT_EQ(std::string(d.begin(), d.begin() + 36), "CIP!" + std::string(32, 'd'));
    EXPECT_EQ(Datagram(d.begin() + 36, d.begin() + 44), (Datagram{10, 0, 0, 2, 0, 0, 0, 0}));
    // The description is not shifted by the fields but overwritten: its characters 32 to 39 are
    // lost, and it goes on at byte 44 up to the end.
    EXPECT_EQ(std::string(d.begin() + 44, d.end()), std::string(20, 'd'));
}

TEST(ResetDatagram, IsResAndTheDescriptionIn64Bytes) {
    EXPECT_EQ(ResetDatagram(box_with("KB-7", kCanReset)), bytes("Res!KB-7", 64));
    // 4 + 63 characters exceed 64, so the last three are cut and no zero byte remains.
    const Datagram cut = ResetDatagram(box_with(std::string(63, 'x'), kCanReset));
    EXPECT_EQ(cut, bytes("Res!" + std::string(60, 'x'), 64));
}

TEST(BootpReply, Is300BytesWithOptionsOnlyForANetmask) {
    const MacAddress mac{0x00, 0x40, 0x9D, 0x01, 0x02, 0x03};
    // Both cases have the same length; with a netmask of 0 the options area stays all zero.
    for (const uint32_t netmask : {0u, static_cast<uint32_t>(inet_addr("255.255.0.0"))}) {
        SCOPED_TRACE(netmask);
        const Datagram d = BootpReply(mac, 0xC0A80A0B, netmask);
        Datagram expected(300, 0);
        const uint8_t head[] = {2, 1, 6, 0, 0x08, 0xBB, 0xCC, 0x02};
        std::memcpy(expected.data(), head, sizeof head);
        // The new address at offset 16 runs on into the next field, the server address, which
        // holds 255.255.255.255.
        const uint8_t yiaddr[] = {192, 168, 10, 11, 255, 255, 255, 255};
        std::memcpy(expected.data() + 16, yiaddr, sizeof yiaddr);
        std::memcpy(expected.data() + 28, mac.data(), 6);
        if (netmask != 0) {
            // The four-byte BOOTP options marker, then option 1 (subnet mask) with its length of 4
            // and the mask itself.
            const uint8_t options[] = {99, 130, 83, 99, 1, 4, 255, 255, 0, 0};
            std::memcpy(expected.data() + 236, options, sizeof options);
        }
        EXPECT_EQ(d, expected);
    }
}

TEST(MacText, IsUpperCaseHexWithDashes) {
    // The 0x0f shows that a small value keeps its leading zero.
    EXPECT_EQ(format_mac({0x00, 0x1b, 0xA0, 0x0f, 0xff, 0x10}), "00-1B-A0-0F-FF-10");
}

} // namespace
