#pragma once
// Packet parsers of the RVL codestream. A parser reads every packet after the main header once
// and reports what it finds through its virtual operations; the demultiplexer collects the data
// words into one queue per subband and records each packet's longest chunk.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input_cursor.h"
#include "main_header.h"

namespace Velzora::RVL {

// The most subband indices a codestream can have: 16 subbands of up to four components.
inline constexpr int kMaxSubbands = 64;

class RVLCodestreamParser {
public:
    virtual ~RVLCodestreamParser() = default;

    // Reads all packets from the input with the layout that the header's version selects.
    virtual void parse(const RvlMainHeader& header, InputCursor& in) = 0;
    virtual void pushWord(std::uint32_t word, int g) = 0;
    virtual void headerByte(std::uint8_t byte);
    virtual void headerWord(std::uint32_t word);
    virtual void subbandLength(int g, unsigned length);
    virtual void subbandEnd(int g);
    virtual void packetEnd(int g) = 0;
    virtual void message(const std::string& text);

protected:
    // Reads one packet-header unit of `size` bytes (1 or 4, little-endian). False when the unit
    // is not there or reaches the input's end: parsing ends and the unit is discarded. A unit
    // that is not the first of its packet is reported as a truncation.
    bool readHeaderUnit(InputCursor& in, std::size_t size, bool firstOfPacket,
                        std::size_t packetStart, std::uint32_t& value);
    // Reads one data word if the input holds it.
    static bool readDataWord(InputCursor& in, bool bigEndian, std::uint32_t& word);
    void reportIllegalLength(unsigned length, std::size_t bytesRead, int g);
    // Checks the 16 subband lengths of component `c` and reads that many data words into each
    // subband, keeping the longest subband so far (ties go to the later one). False when parsing
    // ends: an illegal length or the input's end.
    bool readComponentSubbands(InputCursor& in, int c, const unsigned (&lengths)[16],
                               bool bigEndian, int& longest, unsigned& longestLength);
};

// Versions 0 and 1: one chunk per subband, cyclic.
class RVLCodestreamParser_v1 : public RVLCodestreamParser {
protected:
    void parsePackets_v1(const RvlMainHeader& header, InputCursor& in);
};

// Version 2: 5-bit lengths in little-endian words.
class RVLCodestreamParser_v2 : public RVLCodestreamParser_v1 {
protected:
    void parsePackets_v2(const RvlMainHeader& header, InputCursor& in);
};

// Versions 3 to 6: 5-bit lengths in 12-byte component headers.
class RVLCodestreamParser_v3 : public RVLCodestreamParser_v2 {
protected:
    void parsePackets_v3(const RvlMainHeader& header, InputCursor& in);
};

// Versions 7 and above: lengths grouped per subband, data words interleaved; parse() selects
// the layout of every version.
class RVLCodestreamParser_v6 : public RVLCodestreamParser_v3 {
public:
    void parse(const RvlMainHeader& header, InputCursor& in) override;

protected:
    void parsePackets_v7(const RvlMainHeader& header, InputCursor& in);
    // The version 7 layout into `sink`, this parser or a class derived from it.
    template <class Sink>
    static void packetsV7(Sink& sink, const RvlMainHeader& header, InputCursor& in);
};

// Next data word of a subband: 0 once its queue is exhausted.
class QZTRvlDemultiplexerInterface {
public:
    virtual ~QZTRvlDemultiplexerInterface() = default;
    virtual std::uint32_t nextWord(int g) = 0;
};

class QZTRvlDemultiplexer : public QZTRvlDemultiplexerInterface, public RVLCodestreamParser_v6 {
public:
    QZTRvlDemultiplexer();

    void parse(const RvlMainHeader& header, InputCursor& in) override;
    std::uint32_t nextWord(int g) override;
    void pushWord(std::uint32_t word, int g) final {
        if (gathering_) {
            tail_.push_back({word, g});
        } else {
            queues_[g].push_back(word);
        }
    }
    // A version 7 packet whose data words are all in the input: its words are gathered into
    // the queues once parsing ends, by several threads (`data` stays valid until then).
    void packetData(const std::uint8_t* data, const unsigned (&lengths)[16][4], int components);
    void packetEnd(int g) final { longest_.push_back(static_cast<std::uint8_t>(g)); }
    // `count` packets without words in a row, each with g as its longest chunk.
    void emptyPackets(std::size_t count, int g) {
        longest_.insert(longest_.end(), count, static_cast<std::uint8_t>(g));
    }
    void headerByte(std::uint8_t) final {}
    void subbandLength(int, unsigned) final {}
    void subbandEnd(int) final {}

    // The subband index of every packet's longest chunk, in packet order.
    const std::vector<std::uint8_t>& longestChunks() const { return longest_; }
    const std::vector<std::uint32_t>& queue(int g) const { return queues_[g]; }

private:
    struct Packet {
        const std::uint8_t* data;
        std::uint8_t lengths[16][4];
    };
    void gather(int components);

    std::vector<std::uint32_t> queues_[kMaxSubbands];
    std::size_t readPos_[kMaxSubbands] = {};
    std::vector<std::uint8_t> longest_;
    // While a version 7 stream is parsed: its whole packets, then the words of a last packet
    // the input cuts short.
    bool gathering_ = false;
    std::vector<Packet> packets_;
    struct TailWord {
        std::uint32_t word;
        int g;
    };
    std::vector<TailWord> tail_;
};

} // namespace Velzora::RVL
