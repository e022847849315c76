#include "entropy_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bit_reader.h"
#include "entropy_model.h"
#include "rate_control.h"
#include "rvl_error.h"
#include "worker_pool.h"

namespace Velzora::RVL {
namespace {

struct Symbol {
    std::int32_t value;
    unsigned bits;
};

// What a symbol's code needs of the code constants.
struct SymbolCode {
    unsigned markerShift = 16;      // a marker is 1 in the top 32 - markerShift bits
    std::uint32_t runMask = 0xFFFF; // run length bits of a marker
    std::uint32_t escapeMask = 0xFFFF;
    unsigned prefixLimit = 15;
};

// Symbol i and cell i of a subband's bytes, copied so that their types never alias. A symbol
// takes `width` bytes: 2, or 4 at bit depth 14, whose escapes carry 18 bits.
inline void putSymbol(unsigned char* bytes, std::size_t i, std::int32_t v, std::size_t width) {
    if (width == 2) {
        const auto narrow = static_cast<std::int16_t>(v);
        std::memcpy(bytes + 2 * i, &narrow, sizeof narrow);
    } else {
        std::memcpy(bytes + 4 * i, &v, sizeof v);
    }
}
inline std::int32_t symbolAt(const unsigned char* bytes, std::size_t i, std::size_t width) {
    if (width == 2) {
        std::int16_t v;
        std::memcpy(&v, bytes + 2 * i, sizeof v);
        return v;
    }
    std::int32_t v;
    std::memcpy(&v, bytes + 4 * i, sizeof v);
    return v;
}
inline std::int16_t cellAt(const unsigned char* bytes, std::size_t i) {
    std::int16_t v;
    std::memcpy(&v, bytes + i * sizeof v, sizeof v);
    return v;
}

// Bit cost of one symbol as the rate control takes it: the accounted bits (0 to 32) and, in the
// top bit, the word-boundary flag its bookkeeping step set.
using Cost = std::uint8_t;
constexpr Cost kWordBoundary = 0x80;

// The coefficients are decoded in three passes. The symbols of a subband depend only on its own
// bit stream and on the per-component count N, whose course is fixed by the scan order; the
// rate control only sums their costs, and its QP reaches the coefficients through the
// dequantisation alone. So (1) every subband's symbols and costs are decoded on its own, (2) the
// rate control is run over the costs in scan order, giving the QP of every step, and (3) every
// subband is dequantised and predicted on its own (two at a time where that runs them side by
// side); the results then go to the planes in bands of cell rows. Passes 1 and 3 and the stores run
// on several threads; every value is the one a single pass in scan order computes.
class EntropyDecoder {
public:
    EntropyDecoder(const RvlMainHeader& header, QZTRvlDemultiplexer& demux, RateControl& rate,
                   image_memory& planes)
        : h_(header), demux_(demux), planes_(planes), rate_(rate) {
        subbands_ = 16 * header.components;
        sw_ = planes.subbandWidth();
        sh_ = planes.subbandHeight();
        steps_ = static_cast<long>(sw_) * sh_;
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
        values_.resize(static_cast<std::size_t>(subbands_));
        symbolBytes_ = header.bitDepth == 14 ? 4 : 2;
        costs_.resize(static_cast<std::size_t>(subbands_));
        coefficients_.resize(static_cast<std::size_t>(subbands_));
        cells_.resize(static_cast<std::size_t>(subbands_));
        for (int b = 0; b < 16; ++b) {
            if (planes.scheme() == 1) {
                subbandAt_[cellRowOffset(b)][cellColumnOffset(b)] = b;
            }
        }
    }

    void run() {
        const int threads = decodeThreads();
        parallelFor(subbands_, threads, [this](int g) {
            if (h_.bitDepth == 14) {
                decodeSymbols<true>(g);
            } else {
                decodeSymbols<false>(g);
            }
        });
        sumStepCosts(threads);
        runRateControl();
        const std::vector<Task> tasks = reconstructTasks();
        parallelFor(static_cast<int>(tasks.size()), threads,
                    [&](int k) { reconstruct(tasks[static_cast<std::size_t>(k)]); });
        const int bands = std::min(sh_, 4 * threads);
        parallelFor(bands, threads, [&](int k) {
            store(static_cast<int>(static_cast<long>(sh_) * k / bands),
                  static_cast<int>(static_cast<long>(sh_) * (k + 1) / bands));
        });
        values_.clear();
        coefficients_.clear();
    }

private:
    // The adaptive state of one subband's symbols.
    struct SubbandState {
        ArrayBitReader reader;
        std::int32_t sum = 0;
        std::uint32_t runPos = 0;
        std::uint32_t runEnd = 0;
        int count = 1;
        int log2Count = 0;

        void halve() {
            if (count == 4) {
                sum >>= 1;
            }
        }
    };

    // Whether component c is decoded in step `step` (cell row sy, cell column sx), and at which
    // cell column.
    bool cellOf(int c, long step, int sx, int& cx) const {
        return stepCell(h_.halfRateChroma, c, step, sx, cx);
    }
    [[gnu::always_inline]] static Symbol decodeSymbol(SubbandState& s, const SymbolCode& code,
                                                      int g) {
        ArrayBitReader& reader = s.reader;
        if (s.runPos != s.runEnd) {
            ++s.runPos;
            s.halve();
            reader.tracker.bookkeeping();
            if (s.runPos == s.runEnd) {
                reader.consume(32);
            }
            return {0, s.runPos <= 32 ? 1u : 0u};
        }
        const std::uint32_t w = reader.peek32();
        if ((w >> code.markerShift) == 1) {
            s.runEnd = (w & code.runMask) + 32;
            s.runPos = 1;
            s.halve();
            reader.tracker.bookkeeping();
            return {0, 1};
        }
        const unsigned k = kparam(s.sum, s.count, s.log2Count);
        unsigned z = w == 0 ? 31 : static_cast<unsigned>(__builtin_clz(w));
        if (z > code.prefixLimit) {
            z = code.prefixLimit;
        }
        std::uint32_t m;
        unsigned bits;
        if (z >= code.prefixLimit) {
            m = w & code.escapeMask;
            reader.consume(32);
            bits = 32;
        } else {
            bits = z + 1 + k; // at most 31
            // The top `bits` bits are z zeros, a one and the k tail bits: (1 << k) + tail.
            m = ((z - 1u) << k) + (w >> (32 - bits));
            if (m > 0xFFFF) {
                char text[64];
                std::snprintf(text, sizeof text, "entropy: merv_p: %6u sb %2u k %2u\n", m,
                              static_cast<unsigned>(g), k);
                fail(text);
            }
            reader.consume(bits);
        }
        s.sum += static_cast<std::int32_t>(m / 2);
        s.halve();
        reader.tracker.bookkeeping();
        // m / 2 for even m, -(m + 1) / 2 for odd m, without a branch.
        const std::int32_t v = static_cast<std::int32_t>((m >> 1) ^ (0u - (m & 1u)));
        return {v, bits};
    }

    // Pass 1: the symbols of subband g in scan order, with their costs. The subband's state and
    // reader are locals of this loop, so that each symbol's steps wait on registers rather than
    // memory; the symbols go through plain pointers, each subband's buffers written by one
    // thread. The code's constants are those of the bit depth, known to the compiler.
    template <bool kDepth14>
    void decodeSymbols(int g) {
        const int c = g / 16;
        const std::vector<std::uint32_t>& words = demux_.queue(g);
        SubbandState st;
        st.reader.start(words.data(), words.size());
        static constexpr CodeConstants kConstants = codeConstants(kDepth14 ? 14 : 8);
        static constexpr SymbolCode code{32 - kConstants.markerBits, (1u << kConstants.runBits) - 1,
                                         (1u << kConstants.escapeBits) - 1, kConstants.prefixLimit};
        constexpr std::size_t symbolBytes = kDepth14 ? 4 : 2;
        // Every entry is written before it is read: no need to clear them first.
        const auto symbols =
            static_cast<std::size_t>(h_.halfRateChroma && c > 0 ? (steps_ + 1) / 2 : steps_);
        values_[static_cast<std::size_t>(g)] =
            std::make_unique_for_overwrite<unsigned char[]>(symbols * symbolBytes);
        costs_[static_cast<std::size_t>(g)] = std::make_unique_for_overwrite<Cost[]>(symbols);
        unsigned char* values = values_[static_cast<std::size_t>(g)].get();
        Cost* costs = costs_[static_cast<std::size_t>(g)].get();
        for (std::size_t at = 0; at < symbols;) {
            const ConsumeTracker& tracker = st.reader.tracker;
            if (st.runPos != st.runEnd && tracker.sinceStep == 0 && tracker.running < 32) {
                // Within a run, past its first zero: camera images are mostly runs.
                const std::size_t n = std::min<std::size_t>(st.runEnd - st.runPos, symbols - at);
                fillRun(st, n, values + at * symbolBytes, n * symbolBytes, costs + at);
                at += n;
                continue;
            }
            const Symbol symbol = decodeSymbol(st, code, g);
            putSymbol(values, at, symbol.value, symbolBytes);
            costs[at] = static_cast<Cost>(symbol.bits |
                                          (st.reader.tracker.wordBoundary ? kWordBoundary : 0));
            // The count N follows the steps in which the component is decoded.
            st.count = nextCount(st.count);
            st.log2Count = floorLog2(static_cast<std::uint32_t>(st.count));
            ++at;
        }
    }

    // The next n zeros of a run at once, as decodeSymbol and the loop above give them one by
    // one: no bits are consumed before the run's last zero, so no bookkeeping step passes a
    // word boundary (the tracker's count is below 32 and nothing is added to it); the cost is
    // 1 up to the 32nd zero of the run and 0 after it; the sum is halved at every step whose
    // count N is 4 (N runs 1, 2, 3, 4, 3, 4, ...); the run's last zero consumes its code.
    [[gnu::always_inline]] static void fillRun(SubbandState& st, std::size_t n,
                                               unsigned char* values, std::size_t bytes,
                                               Cost* costs) {
        std::memset(values, 0, bytes);
        const std::size_t ones =
            st.runPos < 32 ? std::min<std::size_t>(n, 32 - st.runPos) : std::size_t{0};
        std::fill_n(costs, ones, Cost{1});
        std::fill_n(costs + ones, n - ones, Cost{0});
        std::size_t halvings = 0;
        std::size_t step = 0;
        for (; step < n && st.count < 3; ++step) {
            st.count = nextCount(st.count);
        }
        const std::size_t rest = n - step;
        halvings += st.count == 4 ? (rest + 1) / 2 : rest / 2;
        if (rest % 2 != 0) {
            st.count = 7 - st.count; // 3 and 4 alternate
        }
        st.log2Count = floorLog2(static_cast<std::uint32_t>(st.count));
        st.sum = halvings >= 31 ? 0 : st.sum >> halvings;
        st.runPos += static_cast<std::uint32_t>(n);
        st.reader.tracker.wordBoundary = false;
        if (st.runPos == st.runEnd) {
            st.reader.consume(32);
        }
    }

    // Pass 1b: per step, the bits of every symbol decoded in it (at most 32 for each of at most
    // 64 subbands: 16 bits hold the sum) and, as bit g % 8 of the byte for subband group g / 8,
    // the subbands whose reader passed a word boundary.
    void sumStepCosts(int threads) {
        const int C = h_.components;
        const std::size_t steps = static_cast<std::size_t>(steps_);
        stepBits_.assign(steps, 0);
        stepFlags_.assign(steps * static_cast<std::size_t>(subbands_ / 8), 0);
        // Blocks of steps small enough for their sums to stay in the first-level cache while
        // every subband adds to them.
        constexpr long kBlock = 1024;
        const long blocks = (steps_ + kBlock - 1) / kBlock;
        parallelFor(static_cast<int>(blocks), threads, [&](int block) {
            const long from = kBlock * block;
            const long to = std::min(steps_, from + kBlock);
            std::uint16_t* bits = stepBits_.data();
            for (int c = 0; c < C; ++c) {
                const bool halfRate = h_.halfRateChroma && c > 0;
                for (int g = 16 * c; g < 16 * c + 16; ++g) {
                    const Cost* cost = costs_[static_cast<std::size_t>(g)].get();
                    std::uint8_t* flags =
                        stepFlags_.data() + steps * static_cast<std::size_t>(g / 8);
                    const int bit = g % 8;
                    if (halfRate) {
                        for (long step = (from + 1) / 2 * 2; step < to; step += 2) {
                            const Cost k = cost[step / 2];
                            bits[step] =
                                static_cast<std::uint16_t>(bits[step] + (k & ~kWordBoundary));
                            flags[step] = static_cast<std::uint8_t>(flags[step] | (k >> 7 << bit));
                        }
                        continue;
                    }
                    long step = from;
#if defined(__SSE2__)
                    const __m128i zero = _mm_setzero_si128();
                    const __m128i costBits = _mm_set1_epi8(0x7F);
                    const __m128i flagBit = _mm_set1_epi8(static_cast<char>(1 << bit));
                    for (; step + 16 <= to; step += 16) {
                        const __m128i k =
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(cost + step));
                        const __m128i low = _mm_and_si128(k, costBits);
                        auto* b0 = reinterpret_cast<__m128i*>(bits + step);
                        auto* b1 = reinterpret_cast<__m128i*>(bits + step + 8);
                        _mm_storeu_si128(
                            b0, _mm_add_epi16(_mm_loadu_si128(b0), _mm_unpacklo_epi8(low, zero)));
                        _mm_storeu_si128(
                            b1, _mm_add_epi16(_mm_loadu_si128(b1), _mm_unpackhi_epi8(low, zero)));
                        // The word-boundary flag is the top bit: negative as a signed byte.
                        auto* f = reinterpret_cast<__m128i*>(flags + step);
                        _mm_storeu_si128(
                            f, _mm_or_si128(_mm_loadu_si128(f),
                                            _mm_and_si128(_mm_cmplt_epi8(k, zero), flagBit)));
                    }
#endif
                    for (; step < to; ++step) {
                        const Cost k = cost[step];
                        bits[step] = static_cast<std::uint16_t>(bits[step] + (k & ~kWordBoundary));
                        flags[step] = static_cast<std::uint8_t>(flags[step] | (k >> 7 << bit));
                    }
                }
            }
        });
        costs_.clear();
    }

    // Pass 2: the rate control over every step's costs in scan order; the QP of each step.
    void runRateControl() {
        const std::size_t steps = static_cast<std::size_t>(steps_);
        const int groups = subbands_ / 8;
        qp_.resize(steps);
        for (std::size_t step = 0; step < steps; ++step) {
            std::uint64_t boundaries = 0;
            for (int j = 0; j < groups; ++j) {
                boundaries |= std::uint64_t{stepFlags_[steps * static_cast<std::size_t>(j) + step]}
                              << (8 * j);
            }
            rate_.accountStep(stepBits_[step], boundaries);
            qp_[step] = rate_.q0();
            maxQp_ = std::max(maxQp_, qp_[step]);
            rate_.step();
        }
        stepBits_ = {};
        stepFlags_ = {};
    }

    // One task of pass 3: subband `first`, and `second` (or -1) beside it.
    struct Task {
        int first;
        int second;
    };

    // The tasks of pass 3. The subbands of a component decoded in every step that are
    // predicted go in pairs, decoded side by side (each cell waits on the one to its left);
    // the others one by one.
    std::vector<Task> reconstructTasks() const {
        std::vector<Task> tasks;
        for (int c = 0; c < h_.components; ++c) {
            int waiting = -1;
            for (int b = 0; b < 16; ++b) {
                const int g = 16 * c + b;
                if ((h_.halfRateChroma && c > 0) || type_[b] == kNoPrediction) {
                    tasks.push_back({g, -1});
                } else if (waiting < 0) {
                    waiting = g;
                } else {
                    tasks.push_back({waiting, g});
                    waiting = -1;
                }
            }
            if (waiting >= 0) {
                tasks.push_back({waiting, -1});
            }
        }
        return tasks;
    }

    // Pass 3: dequantisation and prediction of the task's subbands, into their cell arrays (sh
    // rows of sw). The predictor families are constants of the loops, so that each gets a loop
    // of its own.
    void reconstruct(const Task& task) {
        const int g = task.first;
        const int c = g / 16;
        if (h_.halfRateChroma && c > 0) {
            reconstructHalfRate(g);
            return;
        }
        // Without quantisation (the QP never above the subbands' offsets) each coefficient is
        // its symbol.
        bool quantised = maxQp_ > h_.qpOffsets[c][offsetIndex_[g % 16]];
        if (task.second >= 0) {
            quantised = quantised || maxQp_ > h_.qpOffsets[c][offsetIndex_[task.second % 16]];
        } else if (!quantised && type_[g % 16] == kNoPrediction && symbolBytes_ == 2) {
            // The cells are the symbols, already in place.
            cells_[static_cast<std::size_t>(g)] = values_[static_cast<std::size_t>(g)].get();
            return;
        }
        if (quantised) {
            reconstructEveryStep<true>(task);
        } else {
            reconstructEveryStep<false>(task);
        }
    }

    // A predictor family by prediction type: kNoPrediction, 0, 1 (types 1 to 3) or 4 (types 4
    // to 6); predictFrom() computes the same for every type of a family.
    static int familyOf(int type) {
        return type == kNoPrediction ? kNoPrediction : type == 0 ? 0 : type <= 3 ? 1 : 4;
    }

    template <bool kQuantised>
    void reconstructEveryStep(const Task& task) {
        const int a = familyOf(type_[task.first % 16]);
        if (task.second < 0) {
            withFamily(a, [&](auto fa) { reconstructRows<fa(), -2, kQuantised>(task); });
            return;
        }
        const int b = familyOf(type_[task.second % 16]);
        withFamily(a, [&](auto fa) {
            withFamily(b, [&](auto fb) { reconstructRows<fa(), fb(), kQuantised>(task); });
        });
    }

    // f(a constant of the family) for every predicted family.
    template <class F>
    static void withFamily(int family, F f) {
        if (family == kNoPrediction) {
            f(std::integral_constant<int, kNoPrediction>{});
        } else if (family == 0) {
            f(std::integral_constant<int, 0>{});
        } else if (family == 1) {
            f(std::integral_constant<int, 1>{});
        } else {
            f(std::integral_constant<int, 4>{});
        }
    }

    // One subband decoded in every step, as reconstructRows walks it: cell (sx, sy) is symbol
    // sy * sw + sx, and the neighbours of the prediction are carried along the row in registers
    // rather than read back from the cell just stored. In place: cell i takes bytes 2i and
    // 2i + 1 of the symbols' bytes, whose symbol (i, or i / 2 at 4 bytes a symbol) has been read
    // by then, and no later symbol. Every access copies bytes, so that the two kinds of values
    // never alias as types.
    template <int kFamily, bool kQuantised>
    struct RowWalk {
        unsigned char* bytes;
        std::size_t width; // of a symbol
        int offset;
        int mode;
        int sw;
        int left = 0;
        int left2 = 0;

        void startRow() {
            left = 0;
            left2 = 0;
        }
        [[gnu::always_inline]] void cell(std::size_t first, int sx, int sy, int qp) {
            std::int32_t coefficient = symbolAt(bytes, first + sx, width);
            if constexpr (kQuantised) {
                const int Q = qp - offset;
                coefficient = dequant(coefficient, Q < 0 ? 0 : Q);
            }
            if constexpr (kFamily != kNoPrediction) {
                const int up = sy > 0 ? cellAt(bytes, first - sw + sx) : 0;
                const int upleft = sy > 0 && sx > 0 ? cellAt(bytes, first - sw + sx - 1) : 0;
                const int p = predictFrom(kFamily, mode, left, left2, up, upleft, sx, sy);
                coefficient = static_cast<std::int16_t>(static_cast<std::uint32_t>(coefficient) +
                                                        static_cast<std::uint32_t>(p));
            }
            const auto value = static_cast<std::int16_t>(coefficient);
            std::memcpy(bytes + 2 * (first + sx), &value, sizeof value);
            left2 = left;
            left = value;
        }
    };

    template <int kFamily, bool kQuantised>
    RowWalk<kFamily, kQuantised> walkOf(int g) {
        unsigned char* bytes = values_[static_cast<std::size_t>(g)].get();
        cells_[static_cast<std::size_t>(g)] = bytes;
        return {bytes, symbolBytes_, h_.qpOffsets[g / 16][offsetIndex_[g % 16]], h_.predictionMode,
                sw_};
    }

    // The task's subbands decoded in every step; kSecond is -2 for a task of one subband.
    template <int kFirst, int kSecond, bool kQuantised>
    void reconstructRows(const Task& task) {
        constexpr int kOther = kSecond == -2 ? kNoPrediction : kSecond;
        auto a = walkOf<kFirst, kQuantised>(task.first);
        auto b = walkOf<kOther, kQuantised>(kSecond == -2 ? task.first : task.second);
        for (int sy = 0; sy < sh_; ++sy) {
            const std::size_t first = static_cast<std::size_t>(sy) * sw_;
            a.startRow();
            b.startRow();
            for (int sx = 0; sx < sw_; ++sx) {
                const int qp = kQuantised ? qp_[first + sx] : 0;
                a.cell(first, sx, sy, qp);
                if constexpr (kSecond != -2) {
                    b.cell(first, sx, sy, qp);
                }
            }
        }
    }

    void reconstructHalfRate(int g) {
        const int type = type_[g % 16];
        if (type == kNoPrediction) {
            reconstructAs<kNoPrediction>(g);
        } else if (type == 0) {
            reconstructAs<0>(g);
        } else if (type <= 3) {
            reconstructAs<1>(g);
        } else {
            reconstructAs<4>(g);
        }
    }

    // kFamily: kNoPrediction, 0, 1 (types 1 to 3) or 4 (types 4 to 6); predict() computes the
    // same for every type of a family.
    template <int kFamily>
    void reconstructAs(int g) {
        const int c = g / 16;
        const int b = g % 16;
        const unsigned char* values = values_[static_cast<std::size_t>(g)].get();
        std::vector<std::int16_t>& out = coefficients_[static_cast<std::size_t>(g)];
        out.assign(static_cast<std::size_t>(steps_), 0);
        cells_[static_cast<std::size_t>(g)] = reinterpret_cast<const unsigned char*>(out.data());
        const int offset = h_.qpOffsets[c][offsetIndex_[b]];
        const int mode = h_.predictionMode;
        std::size_t k = 0;
        long step = 0;
        for (int sy = 0; sy < sh_; ++sy) {
            for (int sx = 0; sx < sw_; ++sx, ++step) {
                int cx = 0;
                if (!cellOf(c, step, sx, cx)) {
                    continue;
                }
                int Q = qp_[static_cast<std::size_t>(step)] - offset;
                if (Q < 0) {
                    Q = 0;
                }
                std::int32_t coefficient = dequant(symbolAt(values, k++, symbolBytes_), Q);
                std::int16_t& cell = out[static_cast<std::size_t>(sy) * sw_ + cx];
                if constexpr (kFamily != kNoPrediction) {
                    // The cell array is the subband's prediction buffer as well.
                    const int p = predict(kFamily, mode, out.data(), sw_, cx, sy);
                    coefficient = static_cast<std::int16_t>(
                        static_cast<std::uint32_t>(coefficient) + static_cast<std::uint32_t>(p));
                }
                cell = static_cast<std::int16_t>(coefficient);
            }
        }
        values_[static_cast<std::size_t>(g)].reset();
    }

    // The decoded coefficients of cell rows [sy0, sy1) into the planes.
    void store(int sy0, int sy1) {
        const int C = h_.components;
        const int W = planes_.width();
        for (int sy = sy0; sy < sy1; ++sy) {
            for (int c = 0; c < C; ++c) {
                const bool everyStep = !h_.halfRateChroma || c == 0;
                if (everyStep && planes_.scheme() == 1) {
                    storeCellRow(c, sy);
                    continue;
                }
                for (int b = 0; b < 16; ++b) {
                    std::int16_t* row = planes_.plane(c) +
                                        static_cast<std::size_t>(baseY_[b] + cellStepY_ * sy) * W +
                                        baseX_[b];
                    const unsigned char* cells = cells_[static_cast<std::size_t>(16 * c + b)] +
                                                 2 * static_cast<std::size_t>(sy) * sw_;
                    if (everyStep) {
                        for (int cx = 0; cx < sw_; ++cx) {
                            row[cellStepX_ * cx] = cellAt(cells, cx);
                        }
                        continue;
                    }
                    for (int sx = 0; sx < sw_; ++sx) {
                        int cx = 0;
                        if (cellOf(c, static_cast<long>(sy) * sw_ + sx, sx, cx)) {
                            row[cellStepX_ * cx] = cellAt(cells, cx);
                        }
                    }
                }
            }
        }
    }

    // Cell row sy of component c in storing scheme 1: each of the cell's four sample rows takes
    // the four subbands of its columns, interleaved.
    void storeCellRow(int c, int sy) {
        const int W = planes_.width();
        const std::size_t first = static_cast<std::size_t>(sy) * sw_;
        for (int dy = 0; dy < 4; ++dy) {
            std::int16_t* row = planes_.plane(c) + static_cast<std::size_t>(4 * sy + dy) * W;
            const unsigned char* at[4];
            for (int dx = 0; dx < 4; ++dx) {
                at[dx] = cells_[static_cast<std::size_t>(16 * c + subbandAt_[dy][dx])] + 2 * first;
            }
            int cx = 0;
#if defined(__SSE2__)
            for (; cx + 8 <= sw_; cx += 8) {
                const auto load = [&](int dx) {
                    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at[dx] + 2 * cx));
                };
                const __m128i a = load(0), b = load(1), c2 = load(2), d = load(3);
                const __m128i ab0 = _mm_unpacklo_epi16(a, b), ab1 = _mm_unpackhi_epi16(a, b);
                const __m128i cd0 = _mm_unpacklo_epi16(c2, d), cd1 = _mm_unpackhi_epi16(c2, d);
                auto* out = reinterpret_cast<__m128i*>(row + 4 * cx);
                _mm_storeu_si128(out, _mm_unpacklo_epi32(ab0, cd0));
                _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(ab0, cd0));
                _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(ab1, cd1));
                _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(ab1, cd1));
            }
#endif
            for (; cx < sw_; ++cx) {
                for (int dx = 0; dx < 4; ++dx) {
                    row[4 * cx + dx] = cellAt(at[dx], cx);
                }
            }
        }
    }

    const RvlMainHeader& h_;
    QZTRvlDemultiplexer& demux_;
    image_memory& planes_;
    RateControl& rate_;
    int subbands_ = 16;
    int sw_ = 0;
    int sh_ = 0;
    long steps_ = 0;
    int offsetIndex_[16] = {};
    int type_[16] = {};
    int baseX_[16] = {}; // sample position of subband b's first coefficient
    int baseY_[16] = {};
    int cellStepX_ = 4; // sample distance between neighbouring cells
    int cellStepY_ = 4;
    // Pass 1, per subband in decode order: the symbols' bytes (int32 each), then their cells'.
    std::vector<std::unique_ptr<unsigned char[]>> values_;
    std::vector<std::unique_ptr<Cost[]>> costs_;          // pass 1, per subband in decode order
    std::vector<std::uint16_t> stepBits_;                 // pass 1b, per step
    std::vector<std::uint8_t> stepFlags_;                 // pass 1b, per subband group by step
    std::vector<int> qp_;                                 // pass 2, per step
    int maxQp_ = 0;                                       // pass 2, the largest of them
    std::size_t symbolBytes_ = 2;                         // of a symbol in values_
    std::vector<std::vector<std::int16_t>> coefficients_; // pass 3, half-rate subbands by cell
    std::vector<const unsigned char*> cells_;             // pass 3, every subband's int16 cells
    int subbandAt_[4][4] = {};                            // scheme 1: the subband at (dy, dx)
};

} // namespace

void decodeCoefficients(const RvlMainHeader& header, QZTRvlDemultiplexer& demux, RateControl& rate,
                        image_memory& coefficients) {
    EntropyDecoder decoder(header, demux, rate, coefficients);
    decoder.run();
}

} // namespace Velzora::RVL
