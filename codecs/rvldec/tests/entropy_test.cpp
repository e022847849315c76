// Bit reader, code parameter, dequantisation, predictors, and hand-made streams whose symbols
// are known bit by bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "bit_reader.h"
#include "coefficient_rows.h"
#include "entropy_model.h"
#include "rvl_error.h"
#include "rvl_test_encoder.h"
#include "rvldec/SimpleRvlDecoder.h"
#include "subband_symbols.h"

using namespace Velzora::RVL;

namespace {

class Words : public QZTRvlBasicBarrelShifterPullInputInterfaceAbstract {
public:
    explicit Words(std::vector<std::uint32_t> w) : words_(std::move(w)) {}
    std::uint32_t pullWord() override { return pos_ < words_.size() ? words_[pos_++] : 0; }

private:
    std::vector<std::uint32_t> words_;
    std::size_t pos_ = 0;
};

// A version-3 stream of one component: the header of `s` and one packet that gives subband 0
// the words `subband0` (every other subband reads zero words).
std::vector<std::uint8_t> handMade(const rvltest::EncoderSettings& s,
                                   const std::vector<std::uint32_t>& subband0) {
    std::vector<std::uint8_t> bytes = rvltest::encodeMainHeader(s);
    const auto n = static_cast<std::uint8_t>(subband0.size());
    bytes.push_back(static_cast<std::uint8_t>(n << 3));
    bytes.insert(bytes.end(), 11, 0);
    for (std::uint32_t w : subband0) {
        for (int i = 3; i >= 0; --i) {
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        }
    }
    bytes.insert(bytes.end(), 4, 0);
    return bytes;
}

std::vector<int> decodeSamples(std::vector<std::uint8_t> bytes) {
    SimpleRvlDecoder decoder;
    mem_data in(bytes.data(), bytes.size(), 0);
    mem_data* out = nullptr;
    if (decoder.decode(&in, &out) != 0) {
        return {};
    }
    std::vector<int> v = rvltest::samplesOf(out->data, out->length / 2);
    SimpleRvlDecoder::deleteBuffer(&out);
    return v;
}

} // namespace

TEST(RvlBitReader, PeekAndConsumeAcrossWords) {
    Words words({0xF0000001, 0x80000000, 0x12345678});
    BitReader r;
    r.start(&words);
    EXPECT_EQ(r.peek32(), 0xF0000001u);
    r.consume(4);
    EXPECT_EQ(r.peek32(), 0x00000018u); // 28 bits left and the top 4 bits of the next word
    r.consume(28);                      // exactly the available bits
    EXPECT_EQ(r.peek32(), 0x80000000u);
    r.consume(1);
    r.consume(32); // more than available: 31 + 1
    EXPECT_EQ(r.peek32() >> 1, 0x12345678u & 0x7FFFFFFF);
    // Bookkeeping: 65 bits consumed since the start give one word-boundary flag per step.
    r.tracker.bookkeeping();
    EXPECT_TRUE(r.tracker.wordBoundary);
    EXPECT_EQ(r.tracker.running, 33u);
    r.tracker.bookkeeping();
    EXPECT_TRUE(r.tracker.wordBoundary);
    r.tracker.bookkeeping();
    EXPECT_FALSE(r.tracker.wordBoundary);
}

// The code parameter against its definition, k0 = max(0, floor(log2 A) - floor(log2 N)) and one
// more when N * 2^k0 is still below A, for sums from below 0 to past the overflow and every count.
TEST(RvlEntropyModel, CodeParameterFollowsItsDefinition) {
    auto reference = [](std::int64_t A, int N) -> int {
        const int log2A = A > 0 ? 63 - __builtin_clzll(static_cast<std::uint64_t>(A)) : 0;
        const int L = 63 - __builtin_clzll(static_cast<std::uint64_t>(N));
        const int k0 = std::max(0, log2A - L);
        return k0 + ((static_cast<std::int64_t>(N) << k0) < A ? 1 : 0);
    };
    std::vector<std::int32_t> sums;
    for (std::int32_t a = -70; a < 70000; ++a) {
        sums.push_back(a);
    }
    for (int shift = 17; shift < 31; ++shift) {
        for (std::int32_t d : {-1, 0, 1}) {
            sums.push_back((std::int32_t{1} << shift) + d);
        }
    }
    sums.push_back(std::numeric_limits<std::int32_t>::max());
    sums.push_back(std::numeric_limits<std::int32_t>::min());
    for (int N = 1; N <= 4; ++N) {
        const int L = floorLog2(static_cast<std::uint32_t>(N));
        for (const std::int32_t A : sums) {
            const int k = reference(A, N);
            if (k > 16) {
                EXPECT_THROW(kparam(A, N, L), RvlError) << "A " << A << " N " << N;
            } else {
                ASSERT_EQ(kparam(A, N, L), static_cast<unsigned>(k)) << "A " << A << " N " << N;
            }
        }
    }
}

TEST(RvlEntropyModel, CodeParameterAndDequantisation) {
    EXPECT_EQ(kparam(0, 1, 0), 0u);
    EXPECT_EQ(kparam(1, 1, 0), 0u);
    EXPECT_EQ(kparam(3, 1, 0), 2u);  // k0 = 1, 1 * 2 < 3
    EXPECT_EQ(kparam(12, 3, 1), 2u); // k0 = 3 - 1 = 2, 3 * 4 == 12: no step up
    EXPECT_THROW(kparam(1 << 20, 1, 0), RvlError);

    EXPECT_EQ(dequant(1, 4), 3);
    EXPECT_EQ(dequant(-1, 4), -3);
    EXPECT_EQ(dequant(5, 0), 5);
    EXPECT_EQ(dequant(0, 40), 0);
    EXPECT_EQ(dequant(2, 1), 3); // (5 * 311749 >> 18) = 5, (5 + 1) >> 1
    EXPECT_EQ(dequant(1, 76), 0);
    EXPECT_EQ(dequant(1, 72), 393216); // shift 0
}

TEST(RvlEntropyModel, PredictionTypes) {
    for (int b = 0; b < 16; ++b) {
        EXPECT_EQ(predictionType(6, 0, b), 0);
        EXPECT_EQ(predictionType(1, 0, b), b == 0 ? 0 : kNoPrediction);
    }
    const int p1[16] = {0, 5, 1, -1, 2, -1, 3, -1, 4, 6, -1, -1, -1, -1, -1, -1};
    const int p7[16] = {0, -1, 0, -1, -1, -1, -1, -1, 0, -1, 0, -1, -1, -1, -1, -1};
    for (int b = 0; b < 16; ++b) {
        EXPECT_EQ(predictionType(3, 1, b), p1[b]) << b;
        EXPECT_EQ(predictionType(3, 7, b), p7[b]) << b;
    }
}

TEST(RvlEntropyModel, Predictors) {
    // A 3 x 2 buffer: row 0 = 10, 12, 30; row 1 = 11, 13, x.
    const std::int16_t buf[6] = {10, 12, 30, 11, 13, 0};
    EXPECT_EQ(predict(0, 0, buf, 3, 0, 0), 0);
    EXPECT_EQ(predict(0, 0, buf, 3, 2, 0), 12);                                 // left
    EXPECT_EQ(predict(0, 0, buf, 3, 0, 1), 10);                                 // up
    EXPECT_EQ(predict(0, 0, buf, 3, 1, 1), ((12 + 10 + 11 + 1) * 43690) >> 17); // about a third
    EXPECT_EQ(predict(0, 2, buf, 3, 1, 1), 12); // upleft below both: the larger
    const std::int16_t between[4] = {11, 14, 10, 0};
    EXPECT_EQ(predict(0, 2, between, 2, 1, 1), 14 + 10 - 11);
    const std::int16_t edge[4] = {20, 5, 7, 0}; // upleft 20 above both: the smaller
    EXPECT_EQ(predict(0, 1, edge, 2, 1, 1), 5);
    EXPECT_THROW(predict(0, 8, buf, 3, 1, 1), RvlError);
    EXPECT_EQ(predict(0, 9, buf, 3, 2, 0), 12); // the top row needs no mode
    // Types 1 to 3: the left value when it is within 3 of the one before.
    EXPECT_EQ(predict(1, 1, buf, 3, 1, 1), 0); // sx < 2
    const std::int16_t row[4] = {40, 43, 0, 0};
    EXPECT_EQ(predict(2, 1, row, 4, 2, 0), 43);
    const std::int16_t row2[4] = {40, 44, 0, 0};
    EXPECT_EQ(predict(3, 1, row2, 4, 2, 0), 0);
    // Types 4 to 6: the up value when left matches upleft and up differs from it by 16.
    const std::int16_t col[4] = {0, 30, 2, 0};
    EXPECT_EQ(predict(4, 1, col, 2, 1, 1), 30);
    EXPECT_EQ(predict(5, 1, col, 2, 0, 1), 0); // sx = 0: up
    EXPECT_EQ(predict(6, 1, col, 2, 1, 0), 0); // top row
    const std::int16_t col2[4] = {0, 10, 2, 0};
    EXPECT_EQ(predict(4, 1, col2, 2, 1, 1), 0);
}

TEST(RvlEntropyHandMade, FirstSymbolCodesOfAFourByFourImage) {
    rvltest::EncoderSettings s;
    s.version = 3;
    s.width = 4;
    s.height = 4;
    s.kernel = 1;
    struct Case {
        std::uint32_t word;
        int sample;
    };
    // '1' is 0, '001' is 1, an escape word carries m = 16 (8); kernel 1 spreads the one
    // coefficient over all 16 samples.
    const Case cases[] = {{0x80000000, 0}, {0x20000000, 1}, {0x00000010, 8}, {0x0000FFFE, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(decodeSamples(handMade(s, {c.word})), std::vector<int>(16, c.sample)) << c.word;
    }
    // Kernel 6 keeps coefficients: '001' is 1 at (0, 0); the zero escapes below it are
    // predicted from above.
    s.kernel = 6;
    s.width = 16;
    std::vector<int> want(16 * 4, 0);
    for (int y = 0; y < 4; ++y) {
        want[16 * y] = 1;
    }
    EXPECT_EQ(decodeSamples(handMade(s, {0x20000000})), want);
    EXPECT_EQ(decodeSamples(handMade(s, {0x40000000})), std::vector<int>(16 * 4, 0)); // -1 clamps
}

TEST(RvlEntropyHandMade, RunOfThirtyTwoZerosThenACode) {
    rvltest::EncoderSettings s;
    s.version = 3;
    s.width = 4;
    s.height = 4 * 33; // 33 cells of subband 0, one per step
    s.kernel = 1;
    // Run code: marker 0x0001, length 0 (32 zeros); its 32 bits go at the 32nd zero, then '001'.
    const std::vector<int> samples = decodeSamples(handMade(s, {0x00010000, 0x20000000}));
    ASSERT_EQ(samples.size(), 4u * 4 * 33);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i], i >= 4 * 4 * 32 ? 1 : 0) << i;
    }
}

// A row's reconstruction, whose chunks of cells may go at once, against the predictor cell by
// cell: rows above with steps just below, at and above the edge size 16 and the flatness 3 (an
// edge as a chunk begins, one across the whole 16-bit range), long stretches of zero symbols and
// short ones, every predictor family, with and without QPs, at lengths around the chunk of 16
// cells, in the top row and below it.
TEST(RvlEntropyModel, RowReconstructionMatchesThePredictorCellByCell) {
    std::uint32_t state = 41;
    const auto random = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % n);
    };
    struct Row {
        std::vector<std::int16_t> up;
        std::vector<std::int16_t> symbols;
    };
    const int steps[] = {0, 0, 0, 0, 0,  0, 0,  0, 0,  0,  0,   0,  0,   0,  0,   0,
                         0, 0, 0, 1, -1, 3, -3, 4, -4, 15, -15, 16, -16, 17, -17, 40};
    const auto rowsOf = [&](int n) {
        std::vector<Row> rows;
        for (int trial = 0; trial < 24; ++trial) {
            Row r{std::vector<std::int16_t>(static_cast<std::size_t>(n)),
                  std::vector<std::int16_t>(static_cast<std::size_t>(n))};
            // Near 0 the row's own small values are often flat against upleft.
            int level = trial % 2 == 0 ? 0 : random(200) - 100;
            for (int k = 0; k < n; ++k) {
                level += steps[random(32)];
                if (random(32) == 0) { // a difference beyond 16 bits
                    level = level > 0 ? -32768 : 32767;
                }
                r.up[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(level);
                // Stretches of zeros, else small symbols and now and then a large one, or in
                // every fourth trial symbols near the row above (left is then flat against
                // upleft).
                if ((k / 16 + trial) % 3 != 0) {
                    r.symbols[static_cast<std::size_t>(k)] =
                        static_cast<std::int16_t>(trial % 4 == 3   ? level + random(7) - 3
                                                  : random(8) == 0 ? random(6000) - 3000
                                                                   : random(9) - 4);
                }
            }
            rows.push_back(r);
        }
        if (n > 16) {
            // Flat against upleft as the second chunk begins, with an edge of 16 above it, then
            // one from -32768 to 32767.
            Row r{std::vector<std::int16_t>(static_cast<std::size_t>(n), 0),
                  std::vector<std::int16_t>(static_cast<std::size_t>(n), 0)};
            std::fill(r.up.begin() + 16, r.up.end(), std::int16_t{16});
            rows.push_back(r);
            std::fill(r.up.begin(), r.up.begin() + 16, std::int16_t{-32768});
            std::fill(r.up.begin() + 16, r.up.end(), std::int16_t{32767});
            std::fill(r.symbols.begin(), r.symbols.begin() + 16, std::int16_t{-32768});
            rows.push_back(r);
            // A small first cell and zeros after it: types 1 to 3 predict 0 for the second.
            std::fill(r.symbols.begin(), r.symbols.end(), std::int16_t{0});
            r.symbols[0] = 2;
            rows.push_back(r);
            // Flat against upleft with an edge of 16 above it 16 cells before the row's end, and
            // one at the last cell.
            std::fill(r.symbols.begin(), r.symbols.end(), std::int16_t{0});
            std::fill(r.up.begin(), r.up.end() - 16, std::int16_t{0});
            std::fill(r.up.end() - 16, r.up.end(), std::int16_t{16});
            rows.push_back(r);
            std::fill(r.up.begin(), r.up.end() - 1, std::int16_t{0});
            rows.push_back(r);
        }
        return rows;
    };
    struct Predictor {
        int type;
        int mode;
    };
    for (const int n : {1, 2, 15, 16, 17, 33, 40, 100}) {
        for (const Row& row : rowsOf(n)) {
            for (const Predictor pr : {Predictor{kNoPrediction, 1}, Predictor{0, 0},
                                       Predictor{0, 1}, Predictor{2, 1}, Predictor{5, 1}}) {
                for (const bool quantised : {false, true}) {
                    for (const int sy : {0, 1}) {
                        std::vector<int> qp(static_cast<std::size_t>(n), 0);
                        for (auto& q : qp) {
                            q = quantised ? random(14) : 0;
                        }
                        // The reference: the prediction buffer as rows sy - 1 and sy.
                        const std::vector<std::int16_t> up =
                            sy > 0 ? row.up : std::vector<std::int16_t>(row.up.size(), 0);
                        std::vector<std::int16_t> buffer = up;
                        buffer.resize(static_cast<std::size_t>(2 * n), 0);
                        std::int16_t* cells = buffer.data() + (sy > 0 ? n : 0);
                        const int offset = 2;
                        for (int sx = 0; sx < n; ++sx) {
                            const int Q = std::max(0, qp[static_cast<std::size_t>(sx)] - offset);
                            std::int32_t c = dequant(row.symbols[static_cast<std::size_t>(sx)], Q);
                            if (pr.type != kNoPrediction) {
                                c += predict(pr.type, pr.mode, buffer.data(), n, sx, sy);
                            }
                            cells[sx] = static_cast<std::int16_t>(c);
                        }
                        const std::vector<std::int16_t> want(cells, cells + n);
                        std::vector<std::int16_t> out(static_cast<std::size_t>(n), 0);
                        const auto run = [&](auto f, auto q) {
                            reconstructRow<f(), q(), std::int16_t>(row.symbols.data(), qp.data(),
                                                                   offset, pr.mode, up.data(),
                                                                   out.data(), n, sy);
                        };
                        const auto withQp = [&](auto f) {
                            if (quantised) {
                                run(f, std::true_type{});
                            } else {
                                run(f, std::false_type{});
                            }
                        };
                        const int family = predictorFamily(pr.type);
                        if (family == kNoPrediction) {
                            withQp(std::integral_constant<int, kNoPrediction>{});
                        } else if (family == 0) {
                            withQp(std::integral_constant<int, 0>{});
                        } else if (family == 1) {
                            withQp(std::integral_constant<int, 1>{});
                        } else {
                            withQp(std::integral_constant<int, 4>{});
                        }
                        EXPECT_EQ(out, want)
                            << "type " << pr.type << " mode " << pr.mode << ", " << n
                            << " cells, row " << sy << (quantised ? ", quantised" : "");
                        if (family == 0 && !quantised) {
                            // One, two or three rows side by side give the same.
                            using Walk = CellWalk<0, false, std::int16_t>;
                            for (int count = 1; count <= 3; ++count) {
                                std::vector<std::int16_t> rows[3];
                                Walk walks[3] = {};
                                for (int k = 0; k < count; ++k) {
                                    rows[k].assign(out.size(), 0);
                                    walks[k] =
                                        Walk{row.symbols.data(), qp.data(),      offset, pr.mode,
                                             up.data(),          rows[k].data(), sy};
                                }
                                reconstructMedianRows(walks, count, n);
                                for (int k = 0; k < count; ++k) {
                                    EXPECT_EQ(rows[k], want) << count << " rows, row " << k;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

namespace {

// A symbol as the decoding of one symbol defines it, the reference of the stretch decoder.
struct ReferenceSymbols {
    BitReader reader;
    bool depth14 = false;
    std::int32_t A = 0;
    std::uint32_t runPos = 0;
    std::uint32_t runEnd = 0;
    int N = 1;

    struct Symbol {
        std::int32_t value;
        unsigned bits;
        bool boundary;
    };

    Symbol next() {
        const CodeConstants k = codeConstants(depth14 ? 14 : 8);
        const auto halve = [&] {
            if (N == 4) {
                A >>= 1;
            }
        };
        Symbol s{0, 0, false};
        if (runPos != runEnd) {
            ++runPos;
            halve();
            reader.tracker.bookkeeping();
            if (runPos == runEnd) {
                reader.consume(32);
            }
            s.bits = runPos <= 32 ? 1 : 0;
        } else {
            const std::uint32_t w = reader.peek32();
            if ((w >> (32 - k.markerBits)) == 1) {
                runEnd = (w & ((1u << k.runBits) - 1)) + 32;
                runPos = 1;
                halve();
                reader.tracker.bookkeeping();
                s.bits = 1;
            } else {
                int L = 0;
                while ((2 << L) <= N) {
                    ++L;
                }
                const unsigned param = kparam(A, N, L);
                unsigned z = 0;
                while (z < 32 && ((w >> (31 - z)) & 1u) == 0) {
                    ++z;
                }
                std::uint32_t m;
                if (z >= k.prefixLimit) {
                    m = w & ((1u << k.escapeBits) - 1);
                    s.bits = 32;
                } else {
                    const std::uint64_t after = static_cast<std::uint64_t>(w) << (z + 1);
                    const std::uint32_t tail = static_cast<std::uint32_t>(
                        (after & 0xFFFFFFFFu) >> (32 - param) >> (param == 0 ? 32 : 0));
                    m = (z << param) + (param == 0 ? 0 : tail);
                    s.bits = z + 1 + param;
                    if (m > 0xFFFF) {
                        throw RvlError("m");
                    }
                }
                reader.consume(s.bits);
                A += static_cast<std::int32_t>(m / 2);
                halve();
                reader.tracker.bookkeeping();
                s.value = m % 2 == 0 ? static_cast<std::int32_t>(m / 2)
                                     : -static_cast<std::int32_t>((m + 1) / 2);
            }
        }
        s.boundary = reader.tracker.wordBoundary;
        N = N == 4 ? 3 : N + 1;
        return s;
    }
};

// Bits of a stream built from tokens: runs of '1' and '01' codes, longer unary codes, random
// bits, run markers and escapes, packed into words.
std::vector<std::uint32_t> tokenStream(std::uint32_t seed, bool depth14) {
    std::uint32_t state = seed;
    const auto random = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    std::vector<bool> bits;
    const auto put = [&](std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits.push_back(((v >> i) & 1u) != 0);
        }
    };
    const CodeConstants k = codeConstants(depth14 ? 14 : 8);
    while (bits.size() < 40000) {
        switch (random(10)) {
        case 0:
        case 1:
        case 2:
            for (std::uint32_t i = random(60); i > 0; --i) {
                put(1u, random(4) == 0 ? 2 : 1); // '01' or '1'
            }
            break;
        case 3:
        case 4:
            put(1, 1 + static_cast<int>(random(13))); // up to 12 zeros, then a one
            break;
        case 5:
            put(random(256), 8);
            break;
        case 6:
            put(1, static_cast<int>(k.markerBits)); // a run marker
            put(random(40), static_cast<int>(k.runBits));
            break;
        case 7:
            // An escape, of a large value now and then: the code parameter grows.
            put(0, static_cast<int>(k.prefixLimit));
            put(random(8) == 0 ? random(1u << 12) : random(64),
                32 - static_cast<int>(k.prefixLimit));
            break;
        default:
            put(1, 1); // a code of value 0
            break;
        }
    }
    std::vector<std::uint32_t> words((bits.size() + 31) / 32, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) {
            words[i / 32] |= 1u << (31 - i % 32);
        }
    }
    return words;
}

} // namespace

// The stretch decoder, with its shortcuts for runs and short codes, against the symbols one by one:
// values, accounted bits and word boundaries of streams of every kind of code, decoded in
// stretches of every length, with and without the bits kept, at both code tables; a failure
// where the reference fails.
TEST(RvlSymbols, StretchesGiveTheSymbolsOneByOne) {
    std::uint32_t state = 9;
    const auto random = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::size_t>((state >> 8) % n);
    };
    for (const bool depth14 : {false, true}) {
        for (std::uint32_t seed = 1; seed <= 12; ++seed) {
            for (const bool keepBits : {false, true}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + (depth14 ? ", depth 14" : "") +
                             (keepBits ? ", bits kept" : ""));
                const std::vector<std::uint32_t> words = tokenStream(seed, depth14);
                ReferenceSymbols reference;
                Words source(words);
                reference.reader.start(&source);
                reference.depth14 = depth14;
                SubbandSymbols symbols;
                symbols.start(words.data(), words.size());
                const std::size_t total = 6000;
                bool failed = false;
                std::vector<ReferenceSymbols::Symbol> want;
                try {
                    while (want.size() < total) {
                        want.push_back(reference.next());
                    }
                } catch (const RvlError&) {
                    failed = true;
                }
                std::vector<std::int32_t> values;
                std::vector<unsigned> bits;
                std::vector<bool> boundaries;
                bool stretchFailed = false;
                try {
                    while (values.size() < total) {
                        const std::size_t n = std::min(total - values.size(), 1 + random(300));
                        std::vector<std::int32_t> v32(n);
                        std::vector<std::int16_t> v16(n);
                        std::vector<std::uint8_t> costs(n);
                        std::vector<std::uint32_t> events(n);
                        const std::size_t found = symbols.decode(
                            n, depth14, depth14 ? static_cast<void*>(v32.data()) : v16.data(),
                            keepBits ? costs.data() : nullptr, events.data(), 0);
                        std::vector<bool> stretch(n, false);
                        for (std::size_t i = 0; i < found; ++i) {
                            stretch[events[i]] = true;
                        }
                        for (std::size_t i = 0; i < n; ++i) {
                            values.push_back(depth14 ? v32[i] : v16[i]);
                            bits.push_back(costs[i]);
                            boundaries.push_back(stretch[i]);
                        }
                    }
                } catch (const RvlError&) {
                    stretchFailed = true;
                }
                ASSERT_EQ(stretchFailed, failed);
                if (failed) {
                    continue;
                }
                for (std::size_t i = 0; i < total; ++i) {
                    ASSERT_EQ(values[i], want[i].value) << "symbol " << i;
                    if (keepBits) {
                        ASSERT_EQ(bits[i], want[i].bits) << "symbol " << i;
                    }
                    ASSERT_EQ(boundaries[i], want[i].boundary) << "symbol " << i;
                }
            }
        }
    }
}
