// Packet layouts of every version, the longest-chunk list and the stop rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codestream_parser.h"

using namespace Velzora::RVL;

namespace {

class RecordingDemultiplexer : public QZTRvlDemultiplexer {
public:
    void message(const std::string& text) override { messages += text; }
    std::string messages;
};

RvlMainHeader header(int version, int components) {
    RvlMainHeader h;
    h.version = static_cast<std::uint16_t>(version);
    h.components = components;
    return h;
}

void be(std::vector<std::uint8_t>& out, std::uint32_t w) {
    for (int i = 3; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
}

void le(std::vector<std::uint8_t>& out, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
}

std::size_t parseAll(RecordingDemultiplexer& d, const RvlMainHeader& h,
                     const std::vector<std::uint8_t>& bytes) {
    InputCursor in(bytes.data(), 0, bytes.size());
    d.parse(h, in);
    return in.bytesRead();
}

// A parser that keeps what it is told, packet by packet: the reference of the demultiplexer's
// shortcuts.
class ListingParser : public RVLCodestreamParser_v6 {
public:
    void pushWord(std::uint32_t word, int g) override { words[g].push_back(word); }
    void packetEnd(int g) override { longest.push_back(static_cast<std::uint8_t>(g)); }
    void message(const std::string& text) override { messages += text; }
    std::vector<std::uint32_t> words[kMaxSubbands];
    std::vector<std::uint8_t> longest;
    std::string messages;
};

} // namespace

TEST(RvlPackets, Version1ChunkBytesIgnoreBitSeven) {
    std::vector<std::uint8_t> bytes;
    for (int g = 0; g < 16; ++g) {
        bytes.push_back(0x81);
        le(bytes, 0x1000u + g);
    }
    bytes.push_back(0); // trailing byte: ends parsing unused
    RecordingDemultiplexer d;
    parseAll(d, header(1, 1), bytes);
    for (int g = 0; g < 16; ++g) {
        ASSERT_EQ(d.queue(g).size(), 1u);
        EXPECT_EQ(d.queue(g)[0], 0x1000u + g); // little-endian words in version 1
    }
    EXPECT_EQ(d.longestChunks(), std::vector<std::uint8_t>{15}); // equal lengths: the last one
    EXPECT_EQ(d.nextWord(3), 0x1003u);
    EXPECT_EQ(d.nextWord(3), 0u); // exhausted
}

TEST(RvlPackets, Version0WordsAreBigEndian) {
    std::vector<std::uint8_t> bytes;
    for (int g = 0; g < 16; ++g) {
        bytes.push_back(g == 4 ? 2 : 0);
        if (g == 4) {
            be(bytes, 0xA1B2C3D4);
            be(bytes, 5);
        }
    }
    bytes.push_back(0);
    RecordingDemultiplexer d;
    parseAll(d, header(0, 1), bytes);
    EXPECT_EQ(d.queue(4), (std::vector<std::uint32_t>{0xA1B2C3D4, 5}));
    EXPECT_EQ(d.longestChunks(), std::vector<std::uint8_t>{4});
}

TEST(RvlPackets, Version2LengthsAreLittleEndianFiveBitFields) {
    // Lengths: subband 6 (bits 30-34) is 5, subband 12 (bits 60-64) is 3, subband 15 is 1.
    std::uint32_t w[3] = {0, 0, 0};
    auto setLength = [&](int b, std::uint64_t len) {
        const int bit = 5 * b;
        std::uint64_t v = len << (bit % 32);
        w[bit / 32] |= static_cast<std::uint32_t>(v);
        if (bit / 32 + 1 < 3) {
            w[bit / 32 + 1] |= static_cast<std::uint32_t>(v >> 32);
        }
    };
    setLength(6, 5);
    setLength(12, 3);
    setLength(15, 1);
    std::vector<std::uint8_t> bytes;
    for (auto x : w) {
        le(bytes, x);
    }
    for (int i = 0; i < 5; ++i) {
        le(bytes, 600 + i);
    }
    for (int i = 0; i < 3; ++i) {
        le(bytes, 1200 + i);
    }
    le(bytes, 1500);
    RecordingDemultiplexer d;
    parseAll(d, header(2, 1), bytes);
    EXPECT_EQ(d.queue(6).size(), 5u);
    EXPECT_EQ(d.queue(12), (std::vector<std::uint32_t>{1200, 1201, 1202}));
    EXPECT_EQ(d.queue(15), std::vector<std::uint32_t>{1500});
    EXPECT_EQ(d.longestChunks(), std::vector<std::uint8_t>{6});
}

TEST(RvlPackets, Version3PacketOfOneComponent) {
    std::vector<std::uint8_t> bytes = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE}; // 16, 0, ...
    for (int i = 0; i < 16; ++i) {
        be(bytes, 100 + i);
    }
    RecordingDemultiplexer d;
    EXPECT_EQ(parseAll(d, header(3, 1), bytes), bytes.size());
    EXPECT_EQ(d.queue(0).size(), 16u);
    EXPECT_EQ(d.queue(0)[15], 115u);
    EXPECT_EQ(d.longestChunks(), std::vector<std::uint8_t>{0});
}

TEST(RvlPackets, Version3LengthAboveSixteenEndsParsing) {
    std::vector<std::uint8_t> bytes = {0x08, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // 1, 1, 0...
    be(bytes, 1);
    be(bytes, 2);
    bytes.insert(bytes.end(), {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); // 17 in subband 0
    be(bytes, 3);
    RecordingDemultiplexer d;
    parseAll(d, header(3, 1), bytes);
    EXPECT_EQ(d.queue(0), std::vector<std::uint32_t>{1});
    EXPECT_EQ(d.queue(1), std::vector<std::uint32_t>{2});
    EXPECT_EQ(d.longestChunks(), std::vector<std::uint8_t>{1});
    EXPECT_NE(d.messages.find("Illegal subband length (17) in header at pos 0x00000020, sb_idx=0"),
              std::string::npos);
}

TEST(RvlPackets, Version7ThreeComponentGroupsAndInterleavedWords) {
    std::vector<std::uint8_t> bytes;
    for (int b = 0; b < 16; ++b) {
        if (b == 2) {
            bytes.insert(bytes.end(), {0x84, 0x21}); // pad bit, then 1, 1, 1
        } else if (b == 5) {
            bytes.insert(bytes.end(), {0x00, 0x40}); // component 1: 2 words
        } else {
            bytes.insert(bytes.end(), {0x00, 0x00});
        }
    }
    // Round 0: (b 2, c 0..2), (b 5, c 1); round 1: (b 5, c 1).
    for (std::uint32_t w : {20u, 21u, 22u, 51u, 52u}) {
        be(bytes, w);
    }
    RecordingDemultiplexer d;
    parseAll(d, header(7, 3), bytes);
    EXPECT_EQ(d.queue(2), std::vector<std::uint32_t>{20});
    EXPECT_EQ(d.queue(18), std::vector<std::uint32_t>{21});
    EXPECT_EQ(d.queue(34), std::vector<std::uint32_t>{22});
    EXPECT_EQ(d.queue(21), (std::vector<std::uint32_t>{51, 52}));
    EXPECT_EQ(d.longestChunks(), std::vector<std::uint8_t>{21});
}

TEST(RvlPackets, Version7WholePacketsAnEmptyOneAndOneCutShort) {
    // One component: a byte per subband length. Words of the whole packets are gathered after
    // parsing, those of the packet cut short come last.
    auto packetHeader = [](std::vector<std::uint8_t>& out,
                           std::initializer_list<std::pair<int, int>> lengths) {
        const std::size_t at = out.size();
        out.resize(at + 16, 0);
        for (const auto& [b, n] : lengths) {
            out[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(n);
        }
    };
    std::vector<std::uint8_t> bytes;
    packetHeader(bytes, {{0, 2}, {3, 1}});
    for (std::uint32_t w : {100u, 300u, 101u}) { // round 0: b 0, b 3; round 1: b 0
        be(bytes, w);
    }
    packetHeader(bytes, {});
    packetHeader(bytes, {{3, 2}});
    for (std::uint32_t w : {301u, 302u}) {
        be(bytes, w);
    }
    packetHeader(bytes, {{0, 3}, {1, 1}});
    for (std::uint32_t w : {102u, 110u}) { // round 0 only: the input ends
        be(bytes, w);
    }
    RecordingDemultiplexer d;
    parseAll(d, header(7, 1), bytes);
    EXPECT_EQ(d.queue(0), (std::vector<std::uint32_t>{100, 101, 102}));
    EXPECT_EQ(d.queue(1), std::vector<std::uint32_t>{110});
    EXPECT_EQ(d.queue(3), (std::vector<std::uint32_t>{300, 301, 302}));
    EXPECT_EQ(d.longestChunks(), (std::vector<std::uint8_t>{0, 15, 3}));
}

TEST(RvlPackets, StopRule) {
    // A last byte that would start a packet is not used; a header cut short is reported.
    std::vector<std::uint8_t> bytes = {0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    be(bytes, 9);
    bytes.push_back(0x08);
    RecordingDemultiplexer d;
    EXPECT_EQ(parseAll(d, header(3, 1), bytes), bytes.size());
    EXPECT_EQ(d.longestChunks().size(), 1u);
    EXPECT_TRUE(d.messages.empty());

    bytes.insert(bytes.end(), {0, 0, 0});
    RecordingDemultiplexer cut;
    parseAll(cut, header(3, 1), bytes);
    EXPECT_EQ(cut.messages, "Truncated stream after 20 bytes read\nIgnored 3 bytes\n");
    EXPECT_EQ(cut.longestChunks().size(), 1u);

    // Data cut short: the words read stay, the packet is not counted.
    std::vector<std::uint8_t> shortData = {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // 2 words
    be(shortData, 7);
    shortData.push_back(1);
    RecordingDemultiplexer part;
    parseAll(part, header(3, 1), shortData);
    EXPECT_EQ(part.queue(0), std::vector<std::uint32_t>{7});
    EXPECT_TRUE(part.longestChunks().empty());
}

// The zero fill after a frame's stream: one empty packet for every header of zeros with a byte
// after it, whatever the fill's length, at its end or before a further packet, with one component
// (headers of 16 bytes) and three (32 bytes); the same list, words, messages and bytes read as a
// parser told of every packet.
TEST(RvlPackets, Version7ZeroFillGivesTheEmptyPacketsOfAParserToldOfEach) {
    for (const int components : {1, 3}) {
        // Subband 0 of every component has one word.
        std::vector<std::uint8_t> packet(16 * static_cast<std::size_t>(components == 1 ? 1 : 2), 0);
        if (components == 1) {
            packet[0] = 1;
        } else {
            packet[0] = 0x04; // pad bit, then lengths 1, 1, 1
            packet[1] = 0x21;
        }
        for (int c = 0; c < components; ++c) {
            be(packet, 1000u + static_cast<std::uint32_t>(c));
        }
        for (const std::size_t zeros :
             {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 64u, 65u, 100u, 1000u}) {
            for (const bool more : {false, true}) {
                SCOPED_TRACE(std::to_string(components) + " components, " + std::to_string(zeros) +
                             " zeros" + (more ? ", then a packet" : ""));
                std::vector<std::uint8_t> bytes = packet;
                bytes.resize(bytes.size() + zeros, 0);
                if (more) {
                    bytes.insert(bytes.end(), packet.begin(), packet.end());
                }
                RecordingDemultiplexer d;
                const std::size_t read = parseAll(d, header(7, components), bytes);
                ListingParser want;
                InputCursor in(bytes.data(), 0, bytes.size());
                want.parse(header(7, components), in);
                EXPECT_EQ(read, in.bytesRead());
                EXPECT_EQ(d.longestChunks(), want.longest);
                EXPECT_EQ(d.messages, want.messages);
                for (int g = 0; g < 16 * components; ++g) {
                    EXPECT_EQ(d.queue(g), want.words[g]) << "subband " << g;
                }
            }
        }
    }
}
