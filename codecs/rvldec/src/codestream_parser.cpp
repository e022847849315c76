// Packet parsing by codestream version (1, 2, 3 to 6, and 7), with a message for each malformed
// packet, and the demultiplexer that gathers version 7 packets' words on several threads.
#include "codestream_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "worker_pool.h"

namespace Velzora::RVL {

// Each parse loop turns packets into hook calls: subband lengths, data words and subband ends,
// then one packetEnd naming the longest chunk. The hooks defined empty here are optional for a
// derived parser, while pushWord and packetEnd are pure and must be supplied. A loop runs until
// the input ends or a length is illegal, and a packet stopped midway gets no packetEnd, though
// words already pushed stay pushed. For version 7 the demultiplexer only notes where whole packets
// lie, then sizes its queues once and copies the words in parallel. nextWord reads those queues
// afterwards, so parse has to come first.
void RVLCodestreamParser::headerByte(std::uint8_t) {}
void RVLCodestreamParser::headerWord(std::uint32_t) {}
void RVLCodestreamParser::subbandLength(int, unsigned) {}
void RVLCodestreamParser::subbandEnd(int) {}
void RVLCodestreamParser::message(const std::string&) {}

// A unit is accepted only if at least one byte follows it, so one that ends exactly at the input's
// end is consumed but reaches no hook. `value` may have been written even when the result is
// false, so callers must test the result before using it.
bool RVLCodestreamParser::readHeaderUnit(InputCursor& in, std::size_t size, bool firstOfPacket,
                                         std::size_t packetStart, std::uint32_t& value) {
    const std::size_t before = in.bytesRead();
    if (in.has(size)) {
        value = size == 1 ? in.u8() : in.u32le();
        if (in.bytesRead() < in.length()) {
            if (size == 1) {
                headerByte(static_cast<std::uint8_t>(value));
            } else {
                headerWord(value);
            }
            return true;
        }
    }
    // Running out at a packet's first unit is the normal end of a stream and stays silent. Later
    // units produce two messages, the second counting the packet's bytes before the failing unit.
    if (!firstOfPacket) {
        char text[96];
        std::snprintf(text, sizeof text, "Truncated stream after %lu bytes read\n",
                      static_cast<unsigned long>(in.bytesRead()));
        message(text);
        std::snprintf(text, sizeof text, "Ignored %lu bytes\n",
                      static_cast<unsigned long>(before - packetStart));
        message(text);
    }
    return false;
}

// Unlike a header unit, a data word may end exactly at the input's end. With one to three bytes
// left nothing is consumed.
bool RVLCodestreamParser::readDataWord(InputCursor& in, bool bigEndian, std::uint32_t& word) {
    if (!in.has(4)) {
        return false;
    }
    word = bigEndian ? in.u32be() : in.u32le();
    return true;
}

void RVLCodestreamParser::reportIllegalLength(unsigned length, std::size_t bytesRead, int g) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "Illegal subband length (%u) in header at pos 0x%08lx, sb_idx=%u\n", length,
                  static_cast<unsigned long>(bytesRead), static_cast<unsigned>(g));
    message(text);
}

void RVLCodestreamParser_v1::parsePackets_v1(const RvlMainHeader& header, InputCursor& in) {
    const int subbands = 16 * header.components;
    // Version 0 differs from version 1 only in the byte order of its data words.
    const bool bigEndian = header.version == 0;
    for (;;) {
        const std::size_t packetStart = in.bytesRead();
        int longest = 0;
        unsigned longestLength = 0;
        for (int g = 0; g < subbands; ++g) {
            std::uint32_t unit = 0;
            // Every length byte is passed as the first of its packet, so this layout ends without
            // a truncation message wherever the input stops.
            if (!readHeaderUnit(in, 1, true, packetStart, unit)) {
                return;
            }
            // The low seven bits are the length, up to 127 words; the top bit is ignored. The
            // limit of 16 that the later layouts enforce does not apply here.
            const unsigned length = unit & 0x7F;
            subbandLength(g, length);
            for (unsigned i = 0; i < length; ++i) {
                std::uint32_t word = 0;
                if (!readDataWord(in, bigEndian, word)) {
                    return;
                }
                pushWord(word, g);
            }
            subbandEnd(g);
            // With >= a tie goes to the later subband: lengths 3, 5, 5 and then zeros give index
            // 2. A packet of zeros gives the last subband, since longestLength starts at 0.
            if (length >= longestLength) {
                longestLength = length;
                longest = g;
            }
        }
        packetEnd(longest);
    }
}

bool RVLCodestreamParser::readComponentSubbands(InputCursor& in, int c,
                                                const unsigned (&lengths)[16], bool bigEndian,
                                                int& longest, unsigned& longestLength) {
    // All 16 lengths are checked before any word is read, so an illegal one leaves nothing of this
    // component in the queues. Words of the packet's earlier components have been pushed by then.
    for (int b = 0; b < 16; ++b) {
        if (lengths[b] > 16) {
            reportIllegalLength(lengths[b], in.bytesRead(), 16 * c + b);
            return false;
        }
    }
    for (int b = 0; b < 16; ++b) {
        const int g = 16 * c + b;
        subbandLength(g, lengths[b]);
        for (unsigned i = 0; i < lengths[b]; ++i) {
            std::uint32_t word = 0;
            if (!readDataWord(in, bigEndian, word)) {
                return false;
            }
            pushWord(word, g);
        }
        subbandEnd(g);
        if (lengths[b] >= longestLength) {
            longestLength = lengths[b];
            longest = g;
        }
    }
    return true;
}

void RVLCodestreamParser_v2::parsePackets_v2(const RvlMainHeader& header, InputCursor& in) {
    for (;;) {
        const std::size_t packetStart = in.bytesRead();
        int longest = 0;
        unsigned longestLength = 0;
        // Each component's header is directly followed by its own words, so the longest chunk is
        // carried across the components and reported once per packet.
        for (int c = 0; c < header.components; ++c) {
            std::uint32_t words[3] = {};
            for (int i = 0; i < 3; ++i) {
                bool first = c == 0 && i == 0;
                if (!readHeaderUnit(in, 4, first, packetStart, words[i])) {
                    return;
                }
            }
            unsigned lengths[16];
            for (int b = 0; b < 16; ++b) {
                // The lengths are packed from the lowest bit up: 16 fields of 5 bits fill 80 of
                // the 96 bits, and the upper half of the third word is not used.
                const int bit = 5 * b;
                std::uint64_t field = words[bit / 32] >> (bit % 32);
                // A field starting above bit 27 runs into the next word. For b = 6, bit is 30: two
                // bits come from the top of word 0 and three from the bottom of word 1, shifted up
                // by 2. The last field starts at bit 75, inside word 2, so the index stays within
                // the array.
                if (bit % 32 > 27) {
                    field |= static_cast<std::uint64_t>(words[bit / 32 + 1]) << (32 - bit % 32);
                }
                lengths[b] = static_cast<unsigned>(field & 0x1F);
            }
            if (!readComponentSubbands(in, c, lengths, false, longest, longestLength)) {
                return;
            }
        }
        packetEnd(longest);
    }
}

void RVLCodestreamParser_v3::parsePackets_v3(const RvlMainHeader& header, InputCursor& in) {
    for (;;) {
        const std::size_t packetStart = in.bytesRead();
        int longest = 0;
        unsigned longestLength = 0;
        for (int c = 0; c < header.components; ++c) {
            std::uint8_t bytes[12];
            // All 12 bytes must be read to reach the data words, although the lengths take up only
            // the first 10.
            for (int i = 0; i < 12; ++i) {
                std::uint32_t unit = 0;
                if (!readHeaderUnit(in, 1, c == 0 && i == 0, packetStart, unit)) {
                    return;
                }
                bytes[i] = static_cast<std::uint8_t>(unit);
            }
            unsigned lengths[16];
            for (int b = 0; b < 16; ++b) {
                const int bit = 5 * b; // counted from the top of the first byte
                // The pair is a 16-bit window starting at the field's first byte. For b = 1, bit
                // is 5 and the shift is 6, which takes the low three bits of byte 0 and the top
                // two of byte 1. Only b = 15 starts in byte 9; it fits there whole, so the zero
                // used as its second byte has no effect.
                const unsigned pair =
                    (bytes[bit / 8] << 8) | (bit / 8 + 1 < 10 ? bytes[bit / 8 + 1] : 0);
                lengths[b] = (pair >> (11 - bit % 8)) & 0x1F;
            }
            if (!readComponentSubbands(in, c, lengths, true, longest, longestLength)) {
                return;
            }
        }
        packetEnd(longest);
    }
}

namespace {

// The whole range is ORed together without an early exit; n is one packet header here, at most 64
// bytes.
bool allZero(const std::uint8_t* p, std::size_t n) {
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < n; ++i) {
        any |= p[i];
    }
    return any == 0;
}

// The number of zero bytes that p[0, n) starts with.
std::size_t leadingZeros(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // A frame's fill is most of its buffer: 64 bytes at a time.
    for (; i + 64 <= n; i += 64) {
        const auto* v = reinterpret_cast<const __m128i*>(p + i);
        const __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                         _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
        // The mask is 0xFFFF only if all 16 bytes of the combined OR are zero. On a break, i still
        // points at the start of the block, and the narrower loops below find the exact byte.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) {
            break;
        }
    }
#endif
    // memcpy allows any alignment, and byte order is irrelevant because the word is only compared
    // with zero.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        if (word != 0) {
            break;
        }
    }
    while (i < n && p[i] == 0) {
        ++i;
    }
    return i;
}

} // namespace

// Sink's static type decides how this runs: the `requires` tests pick shortcuts for a sink that
// has emptyPackets or packetData, and a sink without them gets every hook call.
template <class Sink>
void RVLCodestreamParser_v6::packetsV7(Sink& sink, const RvlMainHeader& header, InputCursor& in) {
    const int C = header.components;
    int k = 0;
    // Finds the smallest power of two above 5 * C: groups of 8, 16, 16 and 32 bits for one to four
    // components, hence headers of 16, 32, 32 and 64 bytes.
    while ((1 << k) <= 5 * C) {
        ++k;
    }
    const int groupBits = 1 << k; // P pad bits and C lengths of 5 bits
    const int groupBytes = groupBits / 8;
    const std::size_t headerBytes = 16 * static_cast<std::size_t>(groupBytes);
    for (;;) {
        const std::size_t packetStart = in.bytesRead();
        unsigned lengths[16][4] = {};
        // A header unit counts only when a further byte follows it, so a header with more
        // bytes after it is read without the checks of every unit.
        const bool wholeHeader = in.remaining() > headerBytes;
        if (wholeHeader && allZero(in.current(), headerBytes)) {
            if constexpr (requires { sink.emptyPackets(std::size_t{1}, 0); }) {
                // A sink that only counts empty packets takes the zero fill after a frame's
                // stream at once: every packet whose header is zeros and has a byte after it.
                const std::size_t zeros = leadingZeros(in.current(), in.remaining() - 1);
                // The count is at least 1, because the header just tested is zero and a byte
                // follows it, so the loop always advances. With C = 3 and 100 zero bytes left, 99
                // are counted, which makes 3 packets and skips 96 bytes; the last 4 then go
                // through the unit by unit path, which ends parsing.
                const std::size_t count = zeros / headerBytes;
                sink.emptyPackets(count, 16 * (C - 1) + 15);
                in.skip(count * headerBytes);
                continue;
            }
            // An empty packet, as the zero fill after a frame's stream is read: all lengths 0,
            // the longest chunk the last one.
            for (std::size_t i = 0; i < headerBytes; ++i) {
                sink.headerByte(0);
            }
            in.skip(headerBytes);
            for (int b = 0; b < 16; ++b) {
                for (int c = 0; c < C; ++c) {
                    sink.subbandLength(16 * c + b, 0);
                }
            }
            for (int g = 0; g < 16 * C; ++g) {
                sink.subbandEnd(g);
            }
            sink.packetEnd(16 * (C - 1) + 15);
            continue;
        }
        // A group is read with its first byte on top, and component 0 has the highest field below
        // the pad bits. With C = 3, the group 0x0C41 gives the lengths 3, 2 and 1.
        for (int b = 0; b < 16; ++b) {
            std::uint32_t group = 0;
            for (int i = 0; i < groupBytes; ++i) {
                std::uint32_t unit = 0;
                if (wholeHeader) {
                    unit = in.u8();
                    sink.headerByte(static_cast<std::uint8_t>(unit));
                } else if (!sink.readHeaderUnit(in, 1, b == 0 && i == 0, packetStart, unit)) {
                    return;
                }
                group = (group << 8) | unit;
            }
            for (int c = 0; c < C; ++c) {
                lengths[b][c] = (group >> (5 * (C - 1 - c))) & 0x1F;
            }
            for (int c = 0; c < C; ++c) {
                if (lengths[b][c] > 16) {
                    sink.reportIllegalLength(lengths[b][c], in.bytesRead(), 16 * c + b);
                    return;
                }
            }
        }
        // Ties go to the later chunk in the order b, then c, which need not be the larger index:
        // with two components, equal lengths at index 16 (b = 0, c = 1) and index 1 (b = 1, c = 0)
        // yield 1.
        int longest = 0;
        unsigned longestLength = 0;
        std::size_t words = 0;
        for (int b = 0; b < 16; ++b) {
            for (int c = 0; c < C; ++c) {
                sink.subbandLength(16 * c + b, lengths[b][c]);
                words += lengths[b][c];
                if (lengths[b][c] >= longestLength) {
                    longestLength = lengths[b][c];
                    longest = 16 * c + b;
                }
            }
        }
        // Rows past the longest chunk hold no words.
        const bool wholeData = in.has(4 * words);
        if constexpr (requires { sink.packetData(in.current(), lengths, C); }) {
            // A sink that gathers whole packets takes their words later: no row is read here.
            if (wholeData) {
                // Only a pointer into the input is handed over, so the words have to be skipped
                // here for the next header to be found.
                if (words != 0) {
                    sink.packetData(in.current(), lengths, C);
                    in.skip(4 * words);
                }
                // Zeroing this turns off the row loop below, while `longest` keeps its value for
                // packetEnd.
                longestLength = 0;
            }
        }
        // Row r holds one word of each subband longer than r. Chunks A, B and C of lengths 2, 1
        // and 3 arrive as A B C, A C, C. If the input lacks some of the words, this loop pushes
        // those present and then returns.
        for (unsigned r = 0; r < longestLength; ++r) {
            for (int b = 0; b < 16; ++b) {
                for (int c = 0; c < C; ++c) {
                    if (r < lengths[b][c]) {
                        std::uint32_t word = 0;
                        if (wholeData) {
                            word = in.u32be();
                        } else if (!readDataWord(in, true, word)) {
                            return;
                        }
                        sink.pushWord(word, 16 * c + b);
                    }
                }
            }
        }
        // The chunks are interleaved, so no subband is complete before the last row and all the
        // ends are reported together.
        for (int g = 0; g < 16 * C; ++g) {
            sink.subbandEnd(g);
        }
        sink.packetEnd(longest);
    }
}

// Passing *this as RVLCodestreamParser_v6 selects the path without shortcuts, so overrides in
// derived classes are reached by virtual calls.
void RVLCodestreamParser_v6::parsePackets_v7(const RvlMainHeader& header, InputCursor& in) {
    packetsV7(*this, header, in);
}

void RVLCodestreamParser_v6::parse(const RvlMainHeader& header, InputCursor& in) {
    if (header.version >= 7) {
        parsePackets_v7(header, in);
    } else if (header.version >= 3) {
        parsePackets_v3(header, in);
    } else if (header.version == 2) {
        parsePackets_v2(header, in);
    } else {
        parsePackets_v1(header, in);
    }
}

QZTRvlDemultiplexer::QZTRvlDemultiplexer() = default;

void QZTRvlDemultiplexer::parse(const RvlMainHeader& header, InputCursor& in) {
    if (header.version < 7) {
        RVLCodestreamParser_v6::parse(header, in);
        return;
    }
    // Through this class itself, whose hooks are final: the calls per packet need no virtual
    // dispatch, and the words of whole packets are gathered afterwards on several threads.
    gathering_ = true;
    // An earlier parse that threw may have left entries here, whose data pointers refer to its own
    // input.
    packets_.clear();
    tail_.clear();
    try {
        packetsV7(*this, header, in);
    } catch (...) {
        gathering_ = false;
        throw;
    }
    gathering_ = false;
    // Runs also when parsing stopped early, so packets before an illegal length or a cut still
    // reach the queues. The input's bytes must stay in place until it returns.
    gather(header.components);
}

void QZTRvlDemultiplexer::packetData(const std::uint8_t* data, const unsigned (&lengths)[16][4],
                                     int components) {
    Packet p;
    p.data = data;
    for (int b = 0; b < 16; ++b) {
        for (int c = 0; c < components; ++c) {
            // The parser has already rejected lengths above 16, so a byte is enough. Columns from
            // `components` on are left unset, and gather() does not read them.
            p.lengths[b][c] = static_cast<std::uint8_t>(lengths[b][c]);
        }
    }
    packets_.push_back(p);
}

void QZTRvlDemultiplexer::gather(int components) {
    const int subbands = 16 * components;
    // Where each packet's words start in every queue: the queues are sized once and packets
    // fill places of their own, so that ranges of packets go to threads.
    std::vector<std::size_t> starts(packets_.size() * static_cast<std::size_t>(subbands));
    std::size_t totals[kMaxSubbands] = {};
    // Starting from the present sizes makes a further parse append to what the queues already
    // hold.
    for (int g = 0; g < subbands; ++g) {
        totals[g] = queues_[g].size();
    }
    // A running sum per subband: if three packets have lengths 2, 0 and 3 for g and its queue is
    // empty, they start at 0, 2 and 2, and the total is 5.
    for (std::size_t k = 0; k < packets_.size(); ++k) {
        for (int g = 0; g < subbands; ++g) {
            starts[k * subbands + g] = totals[g];
            totals[g] += packets_[k].lengths[g % 16][g / 16];
        }
    }
    // Resizing has to be finished before the threads start, as they write through raw pointers
    // that a reallocation would invalidate.
    for (int g = 0; g < subbands; ++g) {
        queues_[g].resize(totals[g]);
    }
    const int threads = decodeThreads();
    const int parts = static_cast<int>(std::min<std::size_t>(packets_.size(), 4 * threads));
    parallelFor(parts, threads, [&](int part) {
        // The ranges are contiguous and disjoint and cover every packet: 10 packets in 4 parts
        // split at 0, 2, 5, 7 and 10. Each packet owns its places in the queues, so the threads
        // need no lock.
        const std::size_t from = packets_.size() * part / parts;
        const std::size_t to = packets_.size() * (part + 1) / parts;
        std::uint32_t* queue[kMaxSubbands];
        for (int g = 0; g < subbands; ++g) {
            queue[g] = queues_[g].data();
        }
        for (std::size_t k = from; k < to; ++k) {
            const Packet& p = packets_[k];
            const std::size_t* start = starts.data() + k * subbands;
            // Round r holds a word of every subband longer than r, in the order b, then c: the
            // subbands still active, of which those that end leave after the round.
            int active[kMaxSubbands];
            unsigned length[kMaxSubbands];
            int count = 0;
            for (int b = 0; b < 16; ++b) {
                for (int c = 0; c < components; ++c) {
                    if (p.lengths[b][c] != 0) {
                        length[count] = p.lengths[b][c];
                        active[count++] = 16 * c + b;
                    }
                }
            }
            const std::uint8_t* at = p.data;
            // This must visit words in the same order as the row loop of packetsV7, since the
            // position in the data alone tells which subband a word belongs to.
            for (unsigned r = 0; count > 0; ++r) {
                int kept = 0;
                for (int i = 0; i < count; ++i) {
                    const int g = active[i];
                    queue[g][start[g] + r] = static_cast<std::uint32_t>(at[0]) << 24 |
                                             static_cast<std::uint32_t>(at[1]) << 16 |
                                             static_cast<std::uint32_t>(at[2]) << 8 | at[3];
                    at += 4;
                    // Survivors are moved forward within the same arrays. `kept` never exceeds i,
                    // so no unread entry is overwritten, and their order is preserved.
                    if (length[i] > r + 1) {
                        length[kept] = length[i];
                        active[kept++] = g;
                    }
                }
                count = kept;
            }
        }
    });
    packets_ = {};
    // These words belong to the last packet, which the input cut short, so they go behind all the
    // gathered ones. Their stored order keeps each subband's words in sequence.
    for (const TailWord& t : tail_) {
        queues_[t.g].push_back(t.word);
    }
    tail_ = {};
}

// An exhausted queue keeps returning 0 without moving its position, so a caller cannot tell this
// from a data word that is 0.
std::uint32_t QZTRvlDemultiplexer::nextWord(int g) {
    std::vector<std::uint32_t>& q = queues_[g];
    std::size_t& pos = readPos_[g];
    return pos < q.size() ? q[pos++] : 0;
}

} // namespace Velzora::RVL
