// Entropy decoding band by band: every subband's symbols, the rate control over the band's steps,
// then every subband's cells.
#include "entropy_decoder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "coefficient_rows.h"
#include "entropy_model.h"
#include "image_memory.h"
#include "rvl_error.h"
#include "subband_symbols.h"
#include "worker_pool.h"

namespace Velzora::RVL {

// The symbols of a subband depend only on its own bit stream and on the per-component count N,
// whose course is fixed by the scan order; the rate control only follows their costs and word
// boundaries, and its QP reaches the coefficients through the dequantisation alone. So in a band
// of cell rows (1) every subband's symbols are decoded on their own, (2) the rate control is run
// over the band's steps in scan order, giving the QP of every step, and (3) every subband is
// dequantised and predicted on its own (three at a time where that runs them side by side).
// Every value is the one a single pass in scan order computes. Bands are a few cell rows on one
// thread, so that what they touch stays in the caches; the subbands of a band share out over
// several threads. A decoder of one component runs its bands alone, its QPs known in advance.
class EntropyDecoder::Bands {
public:
    Bands(const RvlMainHeader& header, const QZTRvlDemultiplexer& demux, RateControl& rate,
          int bandRows, int component)
        : h_(header), rate_(rate), own_(component >= 0) {
        first_ = own_ ? 16 * component : 0;
        subbands_ = own_ ? 16 : 16 * header.components;
        const int W = header.width;
        const bool scheme2 = header.kernel == 6;
        sw_ = scheme2 ? W / 16 : W / 4;
        sh_ = scheme2 ? header.height : header.height / 4;
        for (int b = 0; b < 16; ++b) {
            offsetIndex_[b] =
                scheme2 ? 4 * ((b * (W / 16)) % 4) : 4 * cellColumnOffset(b) + cellRowOffset(b);
            type_[b] = predictionType(header.kernel, header.predictionMode, b);
        }
        depth14_ = header.bitDepth == 14;
        symbolBytes_ = depth14_ ? 4 : 2;
        bandRows_ = std::clamp(bandRows, 1, sh_);
        // The rows of a band and the one before it, which the predictors read.
        ringRows_ = std::min(sh_, bandRows_ + 1);
        bandSymbols_ = static_cast<std::size_t>(bandRows_) * sw_;
        const auto all = static_cast<std::size_t>(subbands_);
        symbols_.resize(all);
        for (int g = first_; g < first_ + subbands_; ++g) {
            const std::vector<std::uint32_t>& words = demux.queue(g);
            symbols_[slot(g)].start(words.data(), words.size());
        }
        if (own_) {
            boundaries_.resize(all);
        }
        // Every entry is written before it is read: none needs clearing.
        values_ =
            std::make_unique_for_overwrite<unsigned char[]>(all * bandSymbols_ * symbolBytes_);
        events_ = std::make_unique_for_overwrite<std::uint32_t[]>(all * bandSymbols_);
        if (header.rateControlOn()) {
            costs_ = std::make_unique_for_overwrite<std::uint8_t[]>(all * bandSymbols_);
        }
        qp_.resize(bandSymbols_);
        cells_ = std::make_unique_for_overwrite<std::int16_t[]>(
            all * static_cast<std::size_t>(ringRows_) * sw_);
        zeros_.assign(static_cast<std::size_t>(sw_), 0);
        tasks_ = reconstructTasks();
    }

    const std::vector<std::uint32_t>& boundaries(int g) const { return boundaries_[slot(g)]; }
    int subbandWidth() const { return sw_; }
    int subbandHeight() const { return sh_; }

    void decodeRows(int r0, int r1, int threads) {
        r0_ = r0;
        const std::size_t s0 = static_cast<std::size_t>(r0) * sw_;
        const std::size_t steps = static_cast<std::size_t>(r1 - r0) * sw_;
        parallelFor(subbands_, threads, [&](int k) {
            const int g = first_ + k;
            std::uint32_t* events = eventsOf(g);
            const std::size_t found = symbols_[slot(g)].decode(symbolCount(g, s0, steps), depth14_,
                                                               valuesOf(g), costsOf(g), events, g);
            if (halfRate(g)) {
                // Symbol i is the one of the band's i-th even step.
                for (std::size_t i = 0; i < found; ++i) {
                    events[i] = static_cast<std::uint32_t>((s0 & 1) + 2 * events[i]);
                }
            }
            eventCounts_[slot(g)] = found;
        });
        runRateControl(s0, steps);
        parallelFor(static_cast<int>(tasks_.size()), threads,
                    [&](int k) { reconstruct(tasks_[static_cast<std::size_t>(k)], r0, r1); });
    }

    const std::int16_t* row(int g, int r) const {
        if (aliased_[slot(g)]) {
            return reinterpret_cast<const std::int16_t*>(values_.get() + valueOffset(g)) +
                   static_cast<std::size_t>(r - r0_) * sw_;
        }
        return cellRow(g, r);
    }

private:
    // Components 1 and 2 of half-rate chroma images are decoded in every second step only.
    bool halfRate(int g) const { return h_.halfRateChroma && g >= 16; }
    std::size_t symbolCount(int g, std::size_t s0, std::size_t steps) const {
        if (!halfRate(g)) {
            return steps;
        }
        // Even steps in [s0, s0 + steps): the toggle runs on across rows.
        return (s0 + steps + 1) / 2 - (s0 + 1) / 2;
    }
    // The place of subband g among this decoder's subbands.
    std::size_t slot(int g) const { return static_cast<std::size_t>(g - first_); }
    std::size_t valueOffset(int g) const { return slot(g) * bandSymbols_ * symbolBytes_; }
    void* valuesOf(int g) { return values_.get() + valueOffset(g); }
    std::uint32_t* eventsOf(int g) { return events_.get() + slot(g) * bandSymbols_; }
    std::uint8_t* costsOf(int g) {
        return costs_ ? costs_.get() + slot(g) * bandSymbols_ : nullptr;
    }
    std::int16_t* cellRow(int g, int r) const {
        return cells_.get() + (slot(g) * ringRows_ + static_cast<std::size_t>(r % ringRows_)) * sw_;
    }

    // The QP of every step of the band. Without drain only the word boundaries count; a decoder
    // of one component only keeps them, and the QPs follow from the steps alone.
    void runRateControl(std::size_t s0, std::size_t steps) {
        if (own_) {
            rate_.qpsWithoutDrain(s0, steps, qp_.data());
            for (int g = first_; g < first_ + subbands_; ++g) {
                const std::uint32_t* events = eventsOf(g);
                std::vector<std::uint32_t>& kept = boundaries_[slot(g)];
                for (std::size_t i = 0; i < eventCounts_[slot(g)]; ++i) {
                    kept.push_back(static_cast<std::uint32_t>(s0 + events[i]));
                }
            }
            maxQp_ = *std::max_element(qp_.begin(), qp_.begin() + static_cast<long>(steps));
            return;
        }
        const std::uint32_t* events[kMaxSubbands];
        for (int g = 0; g < subbands_; ++g) {
            events[g] = eventsOf(g);
        }
        if (!h_.rateControlOn()) {
            rate_.stepsWithoutDrain(steps, events, eventCounts_, qp_.data());
        } else {
            // Per step, the bits of every symbol decoded in it (at most 32 for each of at most
            // 64 subbands: 16 bits hold the sum) and, as bit g, the subbands whose reader passed
            // a word boundary.
            stepBits_.assign(steps, 0);
            stepBoundaries_.assign(steps, 0);
            std::uint16_t* bits = stepBits_.data();
            for (int g = 0; g < subbands_; ++g) {
                const std::uint8_t* cost = costsOf(g);
                if (halfRate(g)) {
                    const std::size_t n = symbolCount(g, s0, steps);
                    for (std::size_t i = 0; i < n; ++i) {
                        bits[(s0 & 1) + 2 * i] =
                            static_cast<std::uint16_t>(bits[(s0 & 1) + 2 * i] + cost[i]);
                    }
                } else {
                    for (std::size_t s = 0; s < steps; ++s) {
                        bits[s] = static_cast<std::uint16_t>(bits[s] + cost[s]);
                    }
                }
                for (std::size_t i = 0; i < eventCounts_[g]; ++i) {
                    stepBoundaries_[events[g][i]] |= std::uint64_t{1} << g;
                }
            }
            for (std::size_t s = 0; s < steps; ++s) {
                rate_.accountStep(bits[s], stepBoundaries_[s]);
                qp_[s] = rate_.q0();
                rate_.step();
            }
        }
        maxQp_ = *std::max_element(qp_.begin(), qp_.begin() + static_cast<long>(steps));
    }

    // One task of the reconstruction: up to three subbands, side by side.
    struct Task {
        int subbands[3];
        int count;
    };

    // Subbands one by one, except those of the median predictor decoded in every step (subband 0
    // of each component, every subband for kernel 6), whose every cell waits on the one to its
    // left: they go in threes, decoded side by side.
    std::vector<Task> reconstructTasks() const {
        std::vector<Task> tasks;
        Task median{{-1, -1, -1}, 0};
        for (int g = first_; g < first_ + subbands_; ++g) {
            if (halfRate(g) || predictorFamily(type_[g % 16]) != 0) {
                tasks.push_back({{g, -1, -1}, 1});
                continue;
            }
            median.subbands[median.count++] = g;
            if (median.count == 3) {
                tasks.push_back(median);
                median = {{-1, -1, -1}, 0};
            }
        }
        if (median.count > 0) {
            tasks.push_back(median);
        }
        return tasks;
    }

    int offsetOf(int g) const { return h_.qpOffsets[g / 16][offsetIndex_[g % 16]]; }

    void reconstruct(const Task& task, int r0, int r1) {
        const int g = task.subbands[0];
        if (halfRate(g)) {
            withFamily(predictorFamily(type_[g % 16]), [&](auto f) {
                if (depth14_) {
                    reconstructHalfRate<f(), std::int32_t>(g, r0, r1);
                } else {
                    reconstructHalfRate<f(), std::int16_t>(g, r0, r1);
                }
            });
            return;
        }
        // Without quantisation (the QP never above the subbands' offsets) each coefficient is
        // its symbol.
        bool quantised = false;
        for (int k = 0; k < task.count; ++k) {
            quantised = quantised || maxQp_ > offsetOf(task.subbands[k]);
            aliased_[slot(task.subbands[k])] = false;
        }
        if (task.count == 1 && !quantised && type_[g % 16] == kNoPrediction && !depth14_) {
            // The cells are the symbols, already in place.
            aliased_[slot(g)] = true;
            return;
        }
        const auto rows = [&](auto kQuantised, auto sym) {
            using Sym = decltype(sym);
            if (predictorFamily(type_[g % 16]) == 0) {
                reconstructMedian<kQuantised(), Sym>(task, r0, r1);
                return;
            }
            withFamily(predictorFamily(type_[g % 16]),
                       [&](auto f) { reconstructRows<f(), kQuantised(), Sym>(g, r0, r1); });
        };
        const auto withQuantised = [&](auto sym) {
            if (quantised) {
                rows(std::true_type{}, sym);
            } else {
                rows(std::false_type{}, sym);
            }
        };
        if (depth14_) {
            withQuantised(std::int32_t{});
        } else {
            withQuantised(std::int16_t{});
        }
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

    // A subband decoded in every step, row by row.
    template <int kFamily, bool kQuantised, class Sym>
    void reconstructRows(int g, int r0, int r1) {
        const Sym* symbols = static_cast<const Sym*>(valuesOf(g));
        for (int sy = r0; sy < r1; ++sy) {
            const std::size_t first = static_cast<std::size_t>(sy - r0) * sw_;
            reconstructRow<kFamily, kQuantised, Sym>(
                symbols + first, qp_.data() + first, offsetOf(g), h_.predictionMode,
                sy > 0 ? cellRow(g, sy - 1) : zeros_.data(), cellRow(g, sy), sw_, sy);
        }
    }

    template <bool kQuantised, class Sym>
    void reconstructMedian(const Task& task, int r0, int r1) {
        for (int sy = r0; sy < r1; ++sy) {
            const std::size_t first = static_cast<std::size_t>(sy - r0) * sw_;
            CellWalk<0, kQuantised, Sym> walks[3] = {};
            for (int k = 0; k < task.count; ++k) {
                const int g = task.subbands[k];
                walks[k] = {static_cast<const Sym*>(valuesOf(g)) + first,
                            qp_.data() + first,
                            offsetOf(g),
                            h_.predictionMode,
                            sy > 0 ? cellRow(g, sy - 1) : zeros_.data(),
                            cellRow(g, sy),
                            sy};
            }
            reconstructMedianRows(walks, task.count, sw_);
        }
    }

    // A subband of a half-rate chroma component: cells at column sx / 2 of the even steps, the
    // rest of each row 0. The cell rows are the subband's prediction buffer as well.
    template <int kFamily, class Sym>
    void reconstructHalfRate(int g, int r0, int r1) {
        const Sym* symbols = static_cast<const Sym*>(valuesOf(g));
        const int offset = offsetOf(g);
        const int mode = h_.predictionMode;
        const std::size_t s0 = static_cast<std::size_t>(r0) * sw_;
        std::size_t k = 0;
        for (int sy = r0; sy < r1; ++sy) {
            std::int16_t* out = cellRow(g, sy);
            const std::int16_t* up = sy > 0 ? cellRow(g, sy - 1) : zeros_.data();
            std::fill_n(out, sw_, std::int16_t{0});
            for (int sx = 0; sx < sw_; ++sx) {
                const std::size_t step = static_cast<std::size_t>(sy) * sw_ + sx;
                if (step % 2 != 0) {
                    continue;
                }
                const int cx = sx / 2;
                int Q = qp_[step - s0] - offset;
                if (Q < 0) {
                    Q = 0;
                }
                std::int32_t coefficient = dequant(symbols[k++], Q);
                if constexpr (kFamily != kNoPrediction) {
                    const int left = cx > 0 ? out[cx - 1] : 0;
                    const int left2 = cx > 1 ? out[cx - 2] : 0;
                    const int upleft = cx > 0 ? up[cx - 1] : 0;
                    const int p = predictFrom(kFamily, mode, left, left2, up[cx], upleft, cx, sy);
                    coefficient = static_cast<std::int16_t>(
                        static_cast<std::uint32_t>(coefficient) + static_cast<std::uint32_t>(p));
                }
                out[cx] = static_cast<std::int16_t>(coefficient);
            }
        }
    }

    const RvlMainHeader& h_;
    RateControl& rate_;
    bool own_;      // one component's subbands only
    int first_ = 0; // the first subband decoded
    int subbands_ = 16;
    int sw_ = 0;
    int sh_ = 0;
    int offsetIndex_[16] = {};
    int type_[16] = {};
    bool depth14_ = false;
    std::size_t symbolBytes_ = 2; // of a symbol: int16, or int32 at bit depth 14
    int bandRows_ = 1;
    int ringRows_ = 1;
    std::size_t bandSymbols_ = 0; // room for each subband's symbols of a band
    int r0_ = 0;                  // the band's first cell row
    std::vector<SubbandSymbols> symbols_;
    std::unique_ptr<unsigned char[]> values_; // per subband, the band's symbols
    std::unique_ptr<std::uint32_t[]> events_; // per subband, its word boundaries in the band
    std::size_t eventCounts_[kMaxSubbands] = {};
    std::unique_ptr<std::uint8_t[]> costs_; // per subband, with rate control only
    std::vector<std::uint16_t> stepBits_;
    std::vector<std::uint64_t> stepBoundaries_;
    std::vector<int> qp_; // per step of the band
    int maxQp_ = 0;       // the largest of them
    // Per subband, a ring of cell rows: the band's and the one before it.
    std::unique_ptr<std::int16_t[]> cells_;
    bool aliased_[kMaxSubbands] = {}; // the band's cells of the subband are its symbols
    std::vector<std::int16_t> zeros_; // the row above the first
    std::vector<Task> tasks_;
    // One component's decoder: per subband, the steps of its word boundaries so far.
    std::vector<std::vector<std::uint32_t>> boundaries_;
};

EntropyDecoder::EntropyDecoder(const RvlMainHeader& header, const QZTRvlDemultiplexer& demux,
                               RateControl& rate, int bandRows, int component)
    : bands_(std::make_unique<Bands>(header, demux, rate, bandRows, component)) {}

EntropyDecoder::~EntropyDecoder() = default;

int EntropyDecoder::subbandWidth() const {
    return bands_->subbandWidth();
}
int EntropyDecoder::subbandHeight() const {
    return bands_->subbandHeight();
}
void EntropyDecoder::decodeRows(int r0, int r1, int threads) {
    bands_->decodeRows(r0, r1, threads);
}
const std::int16_t* EntropyDecoder::row(int g, int r) const {
    return bands_->row(g, r);
}
const std::vector<std::uint32_t>& EntropyDecoder::boundaries(int g) const {
    return bands_->boundaries(g);
}

} // namespace Velzora::RVL
