// The test encoder: forward wavelets and colour transforms, coefficients coded through the
// decoder's own model and rate control, packets written for each codestream version.
#include "rvl_test_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "bit_reader.h"
#include "colour_output.h"
#include "entropy_model.h"
#include "image_memory.h"
#include "input_cursor.h"
#include "main_header.h"
#include "rate_control.h"
#include "wavelet.h"

namespace rvltest {

using namespace Velzora::RVL;

namespace {

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Packs codes into 32-bit words, first bit highest. Fewer than 32 bits wait in acc_ between calls,
// so with at most 32 added per call the total stays below 64 and none is shifted out. Without a
// final flush() the last partial word is missing.
class BitWriter {
public:
    void put(std::uint32_t value, unsigned bits) {
        acc_ = (acc_ << bits) | (value & mask(bits));
        n_ += bits;
        if (n_ >= 32) {
            words.push_back(static_cast<std::uint32_t>(acc_ >> (n_ - 32)));
            n_ -= 32;
            acc_ &= mask(n_);
        }
    }
    void flush() {
        if (n_ != 0) {
            words.push_back(static_cast<std::uint32_t>(acc_ << (32 - n_)));
            n_ = 0;
            acc_ = 0;
        }
    }
    std::vector<std::uint32_t> words;

private:
    static std::uint64_t mask(unsigned bits) { return bits >= 64 ? ~0ull : ((1ull << bits) - 1); }
    std::uint64_t acc_ = 0;
    unsigned n_ = 0;
};

std::int16_t s16(int v) {
    return static_cast<std::int16_t>(v);
}

// Deadzone quantiser matching the decoder's reconstruction at the middle of each interval.
int quantise(int r, int Q) {
    if (Q == 0 || r == 0) {
        return r;
    }
    // Steps grow by about the fourth root of two and double every four values of Q. At Q = 8 the
    // step is 4, so -11 gives 11 / 4 = 2.75, floored to 2, and returns -2; magnitudes below 4
    // become 0.
    static constexpr double kScale[4] = {262144, 311749, 370735, 440882};
    const double step = kScale[Q % 4] / 262144.0 * std::ldexp(1.0, Q / 4);
    int v = static_cast<int>(std::floor(std::abs(r) / step));
    v = std::min(v, 32767);
    return r < 0 ? -v : v;
}

// Forward lifting on one lattice of a line.
void forwardHaar(std::int16_t* p, long stride, int n, int start, int s) {
    for (int i = start; i + s < n; i += 2 * s) {
        std::int16_t& lo = p[i * stride];
        std::int16_t& hi = p[(i + s) * stride];
        // The difference is stored first because the low value is built from it, which lets an
        // inverse recompute the same rounding term. From 10 and 13: hi = 3, lo = 10 + (4 >> 1) =
        // 12. A last sample without a partner is left unchanged.
        hi = s16(hi - lo);
        lo = s16(lo + ((hi + 1) >> 1));
    }
}

void forward53(std::int16_t* p, long stride, int n, int start, int s) {
    // A neighbour outside the line is replaced by the one on the opposite side of the centre
    // sample, which mirrors the signal at both ends.
    auto at = [&](int i, int mirror) -> int {
        return (i < 0 || i >= n) ? p[mirror * stride] : p[i * stride];
    };
    for (int j = start + s; j < n; j += 2 * s) {
        p[j * stride] = s16(p[j * stride] - ((at(j - s, j + s) + at(j + s, j - s) + 1) >> 1));
    }
    for (int i = start; i < n; i += 2 * s) {
        p[i * stride] = s16(p[i * stride] + ((at(i - s, i + s) + at(i + s, i - s) + 2) >> 2));
    }
}

using Lift = void (*)(std::int16_t*, long, int, int, int);

void forwardPass(std::vector<std::int16_t>& plane, int W, int H, bool horizontal, int level,
                 bool both, bool evenLines, Lift fn) {
    const int count = horizontal ? H : W;
    for (int line = 0; line < count; line += evenLines ? 2 : 1) {
        std::int16_t* p =
            horizontal ? plane.data() + static_cast<long>(line) * W : plane.data() + line;
        const long stride = horizontal ? 1 : W;
        const int n = horizontal ? W : H;
        if (level == 1) {
            fn(p, stride, n, 0, 1);
        } else {
            // Level 2 pairs the level 1 lows, at 0 and 2, 4 and 6 and so on. With both set, the
            // highs at 1 and 3, 5 and 7 are split again too.
            fn(p, stride, n, 0, 2);
            if (both) {
                fn(p, stride, n, 1, 2);
            }
        }
    }
}

RvlMainHeader parsedHeader(const std::vector<std::uint8_t>& bytes) {
    InputCursor in(bytes.data(), 0, bytes.size());
    return ParseRvlMainHeader(in);
}

// Cuts the word streams into packets. Streams are indexed by g = 16 * c + b, and taken[g] counts
// the words already sent. emit() does no bounds check, so its lengths must come from lengths().
struct Packetizer {
    int version;
    int C;
    std::vector<std::vector<std::uint32_t>> streams; // per g
    std::vector<std::size_t> taken;

    // Position of a subband in tie-breaking order. From version 7 the component varies fastest:
    // with C = 3, g = 17 (c = 1, b = 1) ranks 1 * 3 + 1 = 4.
    int rank(int g) const { return version >= 7 ? (g % 16) * C + g / 16 : g; }
    int maxChunk() const { return version <= 1 ? 127 : 16; }
    bool anyLeft() const {
        for (int g = 0; g < 16 * C; ++g) {
            if (taken[g] < streams[g].size()) {
                return true;
            }
        }
        return false;
    }
    std::size_t left(int g) const { return streams[g].size() - taken[g]; }

    // Chunk lengths of one packet whose longest chunk must be `designated` (or free if < 0).
    std::vector<unsigned> lengths(int designated) {
        const int n = 16 * C;
        std::vector<unsigned> len(n, 0);
        unsigned lowerMax = 0;
        unsigned higherMax = 0;
        bool higherExists = false;
        for (int g = 0; g < n; ++g) {
            if (g == designated) {
                continue;
            }
            // The designated subband must be the last one in rank order with the maximum length.
            // Lower ranks may tie with it but higher ranks must be shorter, so their cap is one
            // less and leaves room for the designated chunk to exceed them.
            const bool higher = designated >= 0 && rank(g) > rank(designated);
            const unsigned cap = higher ? maxChunk() - 1 : maxChunk();
            len[g] = static_cast<unsigned>(std::min<std::size_t>(left(g), cap));
            if (higher) {
                higherExists = true;
                higherMax = std::max(higherMax, len[g]);
            } else {
                lowerMax = std::max(lowerMax, len[g]);
            }
        }
        if (designated >= 0) {
            // If the lower ranks reach 5 words and the higher ones 5 as well, the designated chunk
            // needs 6. With 4 words left, two zero words are appended to its stream to get there.
            unsigned need = std::max(lowerMax, higherExists ? higherMax + 1 : 0u);
            unsigned own =
                static_cast<unsigned>(std::min<std::size_t>(left(designated), maxChunk()));
            len[designated] = std::max(own, need);
            while (left(designated) < len[designated]) {
                streams[designated].push_back(0); // padding after the subband's data
            }
        }
        return len;
    }

    std::uint32_t take(int g) { return streams[g][taken[g]++]; }

    void emit(std::vector<std::uint8_t>& out, const std::vector<unsigned>& len) {
        const bool bigEndian = version == 0 || version >= 3;
        auto word = [&](std::uint32_t w) {
            if (bigEndian) {
                put32be(out, w);
            } else {
                put32(out, w);
            }
        };
        if (version <= 1) {
            for (int g = 0; g < 16 * C; ++g) {
                out.push_back(static_cast<std::uint8_t>(len[g]));
                for (unsigned i = 0; i < len[g]; ++i) {
                    word(take(g));
                }
            }
        } else if (version == 2) {
            for (int c = 0; c < C; ++c) {
                std::uint32_t w[3] = {};
                for (int b = 0; b < 16; ++b) {
                    const int bit = 5 * b;
                    // Lengths are packed from the lowest bit up, and the 64-bit shift keeps one
                    // that crosses a word. For b = 6 the field starts at bit 30: two bits land in
                    // w[0] and three in w[1].
                    const std::uint64_t v = static_cast<std::uint64_t>(len[16 * c + b])
                                            << (bit % 32);
                    w[bit / 32] |= static_cast<std::uint32_t>(v);
                    if (bit / 32 + 1 < 3) {
                        w[bit / 32 + 1] |= static_cast<std::uint32_t>(v >> 32);
                    }
                }
                for (auto x : w) {
                    put32(out, x);
                }
                for (int b = 0; b < 16; ++b) {
                    for (unsigned i = 0; i < len[16 * c + b]; ++i) {
                        word(take(16 * c + b));
                    }
                }
            }
        } else if (version <= 6) {
            for (int c = 0; c < C; ++c) {
                std::uint8_t bytes[12] = {};
                for (int b = 0; b < 16; ++b) {
                    // Here the 80 length bits run from the highest bit of a byte down, so for b =
                    // 1 three bits end byte 0 and two begin byte 1. The last two of the 12 bytes
                    // stay zero.
                    for (int k = 0; k < 5; ++k) {
                        const int bit = 5 * b + k;
                        if ((len[16 * c + b] >> (4 - k)) & 1) {
                            bytes[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
                        }
                    }
                }
                out.insert(out.end(), bytes, bytes + 12);
                for (int b = 0; b < 16; ++b) {
                    for (unsigned i = 0; i < len[16 * c + b]; ++i) {
                        word(take(16 * c + b));
                    }
                }
            }
        } else {
            int k = 0;
            // Finds the smallest power of two above the 5 * C length bits. One component gives 8
            // bits, three give 16 and four give 32, so the group fills whole bytes.
            while ((1 << k) <= 5 * C) {
                ++k;
            }
            const int groupBytes = (1 << k) / 8;
            for (int b = 0; b < 16; ++b) {
                std::uint32_t group = 0;
                for (int c = 0; c < C; ++c) {
                    group |= len[16 * c + b] << (5 * (C - 1 - c));
                }
                for (int i = groupBytes - 1; i >= 0; --i) {
                    out.push_back(static_cast<std::uint8_t>(group >> (8 * i)));
                }
            }
            // Words are interleaved across subbands: the first word of each chunk, then the
            // second, skipping chunks that have run out. Sixteen rounds are enough because
            // maxChunk() is 16 here.
            for (unsigned r = 0; r < 16; ++r) {
                for (int b = 0; b < 16; ++b) {
                    for (int c = 0; c < C; ++c) {
                        if (r < len[16 * c + b]) {
                            word(take(16 * c + b));
                        }
                    }
                }
            }
        }
    }
};

} // namespace

int componentsOf(int format) {
    return format == 1 ? 1 : (format == 4 ? 4 : 3);
}

int codedWidth(const EncoderSettings& s) {
    // The width is rounded up to a multiple of 12 and then split into three planes: 10 becomes 12
    // and gives 4.
    if (s.bayerMode == 5) {
        return (s.width + 11) / 12 * 12 / 3;
    }
    return s.width;
}

std::vector<std::uint8_t> encodeMainHeader(const EncoderSettings& s) {
    std::vector<std::uint8_t> out;
    const int v = s.version;
    if (v > 0) {
        for (std::uint8_t magic : {0x52, 0x56, 0xFF, 0xFF}) {
            out.push_back(magic);
        }
        put16(out, static_cast<unsigned>(v));
    }
    put16(out, static_cast<std::uint16_t>(s.lineFactor));
    put16(out, static_cast<std::uint16_t>(s.drain));
    put16(out, static_cast<unsigned>(s.width));
    put16(out, static_cast<unsigned>(s.height));
    // From version 3 the prediction mode shares this byte, in the upper four bits. Older versions
    // write it after the offset records instead, where newer ones have two zero bytes.
    if (v >= 3) {
        out.push_back(static_cast<std::uint8_t>((s.colourMode & 0xF) | (s.predictionMode << 4)));
    } else {
        out.push_back(static_cast<std::uint8_t>(s.colourMode));
    }
    out.push_back(static_cast<std::uint8_t>(s.componentFormat));
    out.push_back(static_cast<std::uint8_t>(s.lutFlag));
    out.push_back(static_cast<std::uint8_t>(s.bitDepth));
    put32(out, s.bufferField);
    put32(out, static_cast<std::uint32_t>(s.initialFill));
    out.push_back(static_cast<std::uint8_t>(s.kernel));
    put16(out, static_cast<unsigned>(s.qpTable.size()));
    for (auto q : s.qpTable) {
        out.push_back(static_cast<std::uint8_t>(q));
    }
    if (v >= 4) {
        out.push_back(static_cast<std::uint8_t>(s.bayerMode));
        out.push_back(static_cast<std::uint8_t>(s.bayerPhase));
    }
    const int records = v >= 4 ? componentsOf(s.componentFormat) : 1;
    for (int r = 0; r < records; ++r) {
        std::array<std::uint8_t, 16> rec{};
        if (static_cast<std::size_t>(r) < s.qpOffsets.size()) {
            rec = s.qpOffsets[r];
        }
        out.insert(out.end(), rec.begin(), rec.end());
    }
    if (v < 3) {
        out.push_back(static_cast<std::uint8_t>(s.predictionMode));
    } else {
        out.push_back(0);
        out.push_back(0);
    }
    if (v >= 2 && v <= 6) {
        while (out.size() % 16 != 0) {
            out.push_back(0);
        }
    }
    if (v == 5) {
        out.insert(out.end(), 16, 0);
    }
    if (v >= 7) {
        while (out.size() % 4 != 0) {
            out.push_back(0);
        }
    }
    return out;
}

void forwardWavelet(std::vector<std::int16_t>& plane, int W, int H, int kernel) {
    if (kernel == 6) {
        return;
    }
    const Lift fn = kernel <= 2 ? forwardHaar : forward53;
    // Kernel 0 finishes both vertical levels before any horizontal one, whereas the others
    // complete level 1 in both directions first. Lifting rounds, so an inverse has to undo these
    // passes in exactly the opposite order to restore the samples.
    if (kernel == 0) {
        forwardPass(plane, W, H, false, 1, false, false, fn);
        forwardPass(plane, W, H, false, 2, true, false, fn);
        forwardPass(plane, W, H, true, 1, false, false, fn);
        forwardPass(plane, W, H, true, 2, true, false, fn);
        return;
    }
    // Variant 0 splits lows and highs again on all lines, variant 1 splits only the lows on every
    // second line, and variant 2 splits only the lows on all lines.
    const int variant = kernel % 3;
    const bool both = variant == 0;
    const bool even = variant == 1;
    forwardPass(plane, W, H, false, 1, false, false, fn);
    forwardPass(plane, W, H, true, 1, false, false, fn);
    forwardPass(plane, W, H, false, 2, both, even, fn);
    forwardPass(plane, W, H, true, 2, both, even, fn);
}

void forwardColour(int mode, int bitDepth, int r, int g, int b, int& c0, int& c1, int& c2) {
    const int M = (1 << bitDepth) - 1;
    switch (mode) {
    case 4: {
        const int Cr = r - g;
        const int Cb = b - g;
        // For (100, 50, 30) at 8 bits, Cr = 50 and Cb = -20, so c0 = 50 + (30 >> 2) = 57, c1 = 235
        // and c2 = 305, which no longer fits 8 bits.
        c0 = g + ((Cr + Cb) >> 2);
        c1 = Cb + M;
        c2 = Cr + M;
        return;
    }
    case 5:
        // Differences wrap modulo 2^bitDepth and so keep the sample's width. With r = 10 and g =
        // 200 at 8 bits, (10 - 200 + 255) & 255 = 65; equal values give 255.
        c0 = (r - g + M) & M;
        c1 = g;
        c2 = (b - g + M) & M;
        return;
    case 10: {
        const int Co = r - b;
        const int t = b + (Co >> 1);
        const int Cg = g - t;
        c0 = t + (Cg >> 1);
        c1 = Co + M;
        c2 = Cg + M;
        return;
    }
    default:
        c0 = r;
        c1 = g;
        c2 = b;
        return;
    }
}

EncodedStream encodeRvl(const EncoderSettings& s, const std::vector<Plane>& planes) {
    EncodedStream e;
    const std::vector<std::uint8_t> header = encodeMainHeader(s);
    // Parsing the header just written gives the encoder the same derived fields, such as width and
    // component count, that the decoder will work with.
    const RvlMainHeader h = parsedHeader(header);
    const int C = h.components;
    const int W = h.width;
    const int H = h.height;
    if (static_cast<int>(planes.size()) != C) {
        throw std::invalid_argument("one plane per component");
    }
    const int scheme = h.kernel == 6 ? 2 : 1;
    // Serves only for its subband geometry; the coefficients live in coef.
    const image_memory layout(C, W, H, scheme);
    const int sw = layout.subbandWidth();
    const int sh = layout.subbandHeight();

    std::vector<std::vector<std::int16_t>> coef(C);
    for (int c = 0; c < C; ++c) {
        coef[c].resize(static_cast<std::size_t>(W) * H);
        for (std::size_t i = 0; i < coef[c].size(); ++i) {
            coef[c][i] = s16(planes[c][i]);
        }
        forwardWavelet(coef[c], W, H, h.kernel);
    }
    // Receives reconstructed coefficients, not the originals. Positions that half-rate chroma does
    // not visit keep this zero.
    e.coefficients.assign(C, std::vector<std::int16_t>(static_cast<std::size_t>(W) * H, 0));

    const CodeConstants code = codeConstants(h.bitDepth);
    const unsigned golombLimit = h.bitDepth == 14 ? 13 : 15; // shorter prefixes only
    const std::uint32_t maxRun = (1u << code.runBits) - 1;
    // One sw x sh block per subband. It holds reconstructed values, because prediction may use
    // only what a decoder also knows.
    std::vector<std::int16_t> prediction(static_cast<std::size_t>(16) * C * sw * sh, 0);
    BitWriter writers[kMaxSubbands];
    ConsumeTracker trackers[kMaxSubbands];
    std::int32_t sum[kMaxSubbands] = {};
    std::uint32_t runPos[kMaxSubbands] = {};
    std::uint32_t runEnd[kMaxSubbands] = {};
    int count[4] = {1, 1, 1, 1};
    int log2Count[4] = {};
    int offsetIndex[16];
    int type[16];
    for (int b = 0; b < 16; ++b) {
        offsetIndex[b] =
            scheme == 2 ? 4 * ((b * (W / 16)) % 4) : 4 * cellColumnOffset(b) + cellRowOffset(b);
        type[b] = predictionType(h.kernel, h.predictionMode, b);
    }
    RateControl rate(h, &e.longestChunks);
    const long totalSteps = static_cast<long>(sw) * sh;

    // Has to run for each coefficient, including those inside a zero run, and before count moves
    // on at the end of the step; otherwise sum and count would cover different amounts of data.
    auto halve = [&](int g, int c) {
        if (count[c] == 4) {
            sum[g] >>= 1;
        }
    };

    // Counts the zero symbols of subband (c, b) from step `from` on, filling the prediction
    // buffer with what those zeros reconstruct.
    auto zerosAhead = [&](int c, int b, long from, int Q) {
        std::uint32_t zeros = 0;
        std::int16_t* buf = &prediction[static_cast<std::size_t>(16 * c + b) * sw * sh];
        // The search stops at the longest run a code can hold, maxRun + 32. Predictions are stored
        // along the way because later zeros may be predicted from them. If the run is too short to
        // use, encodeCoefficient() overwrites these entries when it reaches them.
        for (long t = from; t < totalSteps && zeros < maxRun + 32; ++t) {
            const int sx = static_cast<int>(t % sw);
            const int sy = static_cast<int>(t / sw);
            int cx = 0;
            if (!stepCell(h.halfRateChroma, c, t, sx, cx)) {
                continue;
            }
            int x = 0;
            int y = 0;
            layout.subbandPosition(b, cx, sy, x, y);
            const int target = coef[c][static_cast<std::size_t>(y) * W + x];
            const int pred =
                type[b] != kNoPrediction ? predict(type[b], h.predictionMode, buf, sw, cx, sy) : 0;
            if (quantise(s16(target - pred), Q) != 0) {
                break;
            }
            if (type[b] != kNoPrediction) {
                buf[static_cast<long>(sy) * sw + cx] = s16(pred);
            }
            ++zeros;
        }
        return zeros;
    };

    auto encodeCoefficient = [&](int c, int b, int cx, int sy, long stepIndex) {
        const int g = 16 * c + b;
        int Q = rate.q0() - h.qpOffsets[c][offsetIndex[b]];
        Q = Q < 0 ? 0 : Q;
        std::int16_t* buf = &prediction[static_cast<std::size_t>(g) * sw * sh];
        int x = 0;
        int y = 0;
        layout.subbandPosition(b, cx, sy, x, y);
        const int target = coef[c][static_cast<std::size_t>(y) * W + x];
        const int pred =
            type[b] != kNoPrediction ? predict(type[b], h.predictionMode, buf, sw, cx, sy) : 0;
        ConsumeTracker& tracker = trackers[g];
        int v = 0;
        unsigned bits = 0;
        // Inside a run nothing is written. The tracker is charged the run code's 32 bits when the
        // run ends, while rate control sees one bit for each of the first 32 zeros: a run of 40
        // accounts 32 ones and then 8 zeros.
        if (runPos[g] != runEnd[g]) {
            ++runPos[g];
            halve(g, c);
            tracker.bookkeeping();
            if (runPos[g] == runEnd[g]) {
                tracker.consumed(32);
            }
            bits = runPos[g] <= 32 ? 1 : 0;
        } else {
            v = quantise(s16(target - pred), Q);
            std::uint32_t zeros = v == 0 ? zerosAhead(c, b, stepIndex, Q) : 0;
            if (zeros >= 32) {
                // A run code stands for at least 32 zeros, so the field stores the excess: 40
                // zeros store 8. The one bit above the field marks where it begins.
                const std::uint32_t length = std::min(zeros - 32, maxRun);
                writers[g].put((1u << code.runBits) | length, 32);
                runEnd[g] = length + 32;
                runPos[g] = 1;
                halve(g, c);
                tracker.bookkeeping();
                bits = 1;
            } else {
                // The sign is folded into the lowest bit: 0, -1, 1, -2, 2 become 0, 1, 2, 3, 4. k
                // comes from the sum before this value is added, since a decoder needs it before
                // it can read the value.
                const std::uint32_t m = v >= 0 ? 2u * v : static_cast<std::uint32_t>(-2 * v - 1);
                const unsigned k = kparam(sum[g], count[c], log2Count[c]);
                const std::uint32_t z = m >> k;
                if (z < golombLimit) {
                    bits = z + 1 + k;
                    // Writes z zero bits, a one and the k low bits. m = 13 with k = 2 gives z = 3
                    // and the six bits 000101.
                    writers[g].put((1u << k) | (m & ((1u << k) - 1)), bits);
                } else {
                    bits = 32;
                    writers[g].put(m, 32);
                }
                tracker.consumed(bits);
                sum[g] += static_cast<std::int32_t>(m / 2);
                halve(g, c);
                tracker.bookkeeping();
            }
        }
        rate.account(bits, tracker.wordBoundary, g);
        std::int32_t value = dequant(v, Q);
        if (type[b] != kNoPrediction) {
            // The unsigned addition avoids signed overflow, and s16 wraps the sum to the width the
            // buffer holds.
            value = s16(static_cast<int>(static_cast<std::uint32_t>(value) +
                                         static_cast<std::uint32_t>(pred)));
            buf[static_cast<long>(sy) * sw + cx] = static_cast<std::int16_t>(value);
        }
        e.coefficients[c][static_cast<std::size_t>(y) * W + x] = static_cast<std::int16_t>(value);
    };

    long stepIndex = 0;
    for (int sy = 0; sy < sh; ++sy) {
        for (int sx = 0; sx < sw; ++sx, ++stepIndex) {
            bool coded[4] = {};
            for (int c = 0; c < C; ++c) {
                int cx = 0;
                if (!stepCell(h.halfRateChroma, c, stepIndex, sx, cx)) {
                    continue;
                }
                coded[c] = true;
                for (int b = 0; b < 16; ++b) {
                    encodeCoefficient(c, b, cx, sy, stepIndex);
                }
            }
            // Counts move only after all 16 subbands of a component are coded, so these share one
            // count within a step.
            for (int c = 0; c < C; ++c) {
                if (coded[c]) {
                    count[c] = nextCount(count[c]);
                    log2Count[c] = floorLog2(static_cast<std::uint32_t>(count[c]));
                }
            }
            if (rate.listPosition() >= e.longestChunks.size()) {
                // The next packet's longest chunk: the subband furthest into its chunk.
                int best = 0;
                for (int g = 0; g < 16 * C; ++g) {
                    // The >= lets the highest index win a tie.
                    if (rate.wordBits(g) >= rate.wordBits(best)) {
                        best = g;
                    }
                }
                // Has to happen before rate.step(), so that the list RateControl points to already
                // has an entry at the current position.
                e.longestChunks.push_back(static_cast<std::uint8_t>(best));
            }
            rate.step();
        }
    }

    Packetizer packer{h.version, C, {}, {}};
    packer.streams.resize(16 * C);
    packer.taken.assign(16 * C, 0);
    for (int g = 0; g < 16 * C; ++g) {
        // Flushing comes before the copy, or the last partial word would not reach the packets.
        writers[g].flush();
        packer.streams[g] = writers[g].words;
    }
    e.bytes = header;
    e.headerBytes = header.size();
    // One packet goes out per recorded entry, in the order of the list. Words still left
    // afterwards follow in packets without a designated chunk.
    for (std::uint8_t designated : e.longestChunks) {
        packer.emit(e.bytes, packer.lengths(designated));
        ++e.packets;
    }
    while (packer.anyLeft()) {
        packer.emit(e.bytes, packer.lengths(-1));
        ++e.packets;
    }
    if (s.trailingPad) {
        e.bytes.insert(e.bytes.end(), 4, 0);
    }
    e.width = W;
    e.height = H;
    e.components = C;
    return e;
}

// Runs the decoder's later stages on the recorded coefficients and leaves out entropy decoding, so
// the result includes the quantisation loss that a decode of e.bytes should show.
std::vector<std::uint8_t> expectedOutput(const EncodedStream& e, bool interleaved) {
    InputCursor in(e.bytes.data(), 0, e.bytes.size());
    const RvlMainHeader h = ParseRvlMainHeader(in);
    image_memory planes(h.components, h.width, h.height, 0);
    for (int c = 0; c < h.components; ++c) {
        std::copy(e.coefficients[c].begin(), e.coefficients[c].end(), planes.plane(c));
    }
    inverseWavelet(planes, h.kernel);
    clampPlanes(planes, h.bitDepth, h.colourMode, h.kernel);
    // Other formats skip this step; for four-plane Bayer data the colour mode takes effect inside
    // writeOutput.
    if (h.componentFormat == 2 && h.colourMode != 0) {
        colourTransform(planes, h.colourMode, h.bitDepth, h.kernel);
    }
    std::vector<std::uint8_t> out(2 * outputSampleCount(h), 0);
    writeOutput(h, planes, interleaved, out.data());
    return out;
}

// Reads 2 * count bytes, high byte first: 0x01 0x23 becomes 0x0123.
std::vector<int> samplesOf(const std::uint8_t* bytes, std::size_t count) {
    std::vector<int> v(count);
    for (std::size_t i = 0; i < count; ++i) {
        v[i] = (bytes[2 * i] << 8) | bytes[2 * i + 1];
    }
    return v;
}

} // namespace rvltest
