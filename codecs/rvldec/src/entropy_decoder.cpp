#include "entropy_decoder.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "bit_reader.h"
#include "entropy_model.h"
#include "rate_control.h"
#include "rvl_error.h"

namespace Velzora::RVL {
namespace {

class SubbandInput : public QZTRvlBasicBarrelShifterPullInputInterfaceAbstract {
public:
    SubbandInput(QZTRvlDemultiplexerInterface& demux, int g) : demux_(demux), g_(g) {}
    std::uint32_t pullWord() override { return demux_.nextWord(g_); }

private:
    QZTRvlDemultiplexerInterface& demux_;
    int g_;
};

struct Symbol {
    std::int32_t value;
    unsigned bits;
};

class EntropyDecoder {
public:
    EntropyDecoder(const RvlMainHeader& header, QZTRvlDemultiplexer& demux, RateControl& rate,
                   image_memory& planes)
        : h_(header), planes_(planes), code_(codeConstants(header.bitDepth)), rate_(rate) {
        const int subbands = 16 * header.components;
        inputs_.reserve(subbands);
        for (int g = 0; g < subbands; ++g) {
            inputs_.push_back(std::make_unique<SubbandInput>(demux, g));
            readers_[g].start(inputs_.back().get());
        }
        sw_ = planes.subbandWidth();
        sh_ = planes.subbandHeight();
        const int W = planes.width();
        for (int b = 0; b < 16; ++b) {
            if (planes.scheme() == 2) {
                offsetIndex_[b] = 4 * ((b * (W / 16)) % 4);
            } else {
                offsetIndex_[b] = 4 * cellColumnOffset(b) + cellRowOffset(b);
            }
            type_[b] = predictionType(header.kernel, header.predictionMode, b);
            planes.subbandPosition(b, 0, 0, baseX_[b], baseY_[b]);
        }
        int x1 = 0;
        int y1 = 0;
        planes.subbandPosition(0, 1, 1, x1, y1);
        cellStepX_ = x1 - baseX_[0];
        cellStepY_ = y1 - baseY_[0];
        prediction_.assign(static_cast<std::size_t>(subbands) * sw_ * sh_, 0);
        markerShift_ = 32 - code_.markerBits;
        runMask_ = (1u << code_.runBits) - 1;
        escapeMask_ = (1u << code_.escapeBits) - 1;
    }

    void run() {
        const int C = h_.components;
        long stepIndex = 0;
        for (int sy = 0; sy < sh_; ++sy) {
            for (int sx = 0; sx < sw_; ++sx, ++stepIndex) {
                bool decoded[4] = {};
                for (int c = 0; c < C; ++c) {
                    int cx = 0;
                    if (!stepCell(h_.halfRateChroma, c, stepIndex, sx, cx)) {
                        continue;
                    }
                    decoded[c] = true;
                    for (int b = 0; b < 16; ++b) {
                        decodeCoefficient(c, b, cx, sy);
                    }
                }
                for (int c = 0; c < C; ++c) {
                    if (decoded[c]) {
                        count_[c] = nextCount(count_[c]);
                        log2Count_[c] = floorLog2(static_cast<std::uint32_t>(count_[c]));
                    }
                }
                rate_.step();
            }
        }
    }

private:
    void halve(int g, int c) {
        if (count_[c] == 4) {
            sum_[g] >>= 1;
        }
    }

    Symbol decodeSymbol(int g, int c) {
        BitReader& reader = readers_[g];
        if (runPos_[g] != runEnd_[g]) {
            ++runPos_[g];
            halve(g, c);
            reader.tracker.bookkeeping();
            if (runPos_[g] == runEnd_[g]) {
                reader.consume(32);
            }
            return {0, runPos_[g] <= 32 ? 1u : 0u};
        }
        const std::uint32_t w = reader.peek32();
        if ((w >> markerShift_) == 1) {
            runEnd_[g] = (w & runMask_) + 32;
            runPos_[g] = 1;
            halve(g, c);
            reader.tracker.bookkeeping();
            return {0, 1};
        }
        const unsigned k = kparam(sum_[g], count_[c], log2Count_[c]);
        unsigned z = w == 0 ? 31 : static_cast<unsigned>(__builtin_clz(w));
        if (z > code_.prefixLimit) {
            z = code_.prefixLimit;
        }
        std::uint32_t m;
        unsigned bits;
        if (z >= code_.prefixLimit) {
            m = w & escapeMask_;
            reader.consume(32);
            bits = 32;
        } else {
            bits = z + 1 + k;
            const std::uint32_t tail = k == 0 ? 0 : (w >> (32 - bits)) & ((1u << k) - 1);
            m = (z << k) + tail;
            if (m > 0xFFFF) {
                char text[64];
                std::snprintf(text, sizeof text, "entropy: merv_p: %6u sb %2u k %2u\n", m,
                              static_cast<unsigned>(g), k);
                fail(text);
            }
            reader.consume(bits);
        }
        sum_[g] += static_cast<std::int32_t>(m / 2);
        halve(g, c);
        reader.tracker.bookkeeping();
        const std::int32_t v = (m % 2 == 0) ? static_cast<std::int32_t>(m / 2)
                                            : -static_cast<std::int32_t>((m + 1) / 2);
        return {v, bits};
    }

    void decodeCoefficient(int c, int b, int cx, int sy) {
        const int g = 16 * c + b;
        const Symbol s = decodeSymbol(g, c);
        rate_.account(s.bits, readers_[g].tracker.wordBoundary, g);
        int Q = rate_.q0() - h_.qpOffsets[c][offsetIndex_[b]];
        if (Q < 0) {
            Q = 0;
        }
        std::int32_t coefficient = dequant(s.value, Q);
        const int type = type_[b];
        if (type != kNoPrediction) {
            std::int16_t* buf = &prediction_[static_cast<std::size_t>(g) * sw_ * sh_];
            const int p = predict(type, h_.predictionMode, buf, sw_, cx, sy);
            const auto sum = static_cast<std::int16_t>(static_cast<std::uint32_t>(coefficient) +
                                                       static_cast<std::uint32_t>(p));
            buf[static_cast<long>(sy) * sw_ + cx] = sum;
            coefficient = sum;
        }
        const int x = baseX_[b] + cellStepX_ * cx;
        const int y = baseY_[b] + cellStepY_ * sy;
        planes_.at(c, x, y) = static_cast<std::int16_t>(coefficient);
    }

    const RvlMainHeader& h_;
    image_memory& planes_;
    CodeConstants code_;
    RateControl& rate_;
    std::vector<std::unique_ptr<SubbandInput>> inputs_;
    BitReader readers_[kMaxSubbands];
    std::int32_t sum_[kMaxSubbands] = {};
    std::uint32_t runPos_[kMaxSubbands] = {};
    std::uint32_t runEnd_[kMaxSubbands] = {};
    int count_[4] = {1, 1, 1, 1};
    int log2Count_[4] = {};
    int offsetIndex_[16] = {};
    int type_[16] = {};
    int baseX_[16] = {}; // sample position of subband b's first coefficient
    int baseY_[16] = {};
    int cellStepX_ = 4; // sample distance between neighbouring cells
    int cellStepY_ = 4;
    std::vector<std::int16_t> prediction_;
    int sw_ = 0;
    int sh_ = 0;
    unsigned markerShift_ = 16;
    std::uint32_t runMask_ = 0xFFFF;
    std::uint32_t escapeMask_ = 0xFFFF;
};

} // namespace

void decodeCoefficients(const RvlMainHeader& header, QZTRvlDemultiplexer& demux, RateControl& rate,
                        image_memory& coefficients) {
    EntropyDecoder decoder(header, demux, rate, coefficients);
    decoder.run();
}

} // namespace Velzora::RVL
