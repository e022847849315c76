// The symbol loop of one subband: whole runs at once, the codes of a code parameter of 0 in a loop
// of their own (while A is 0 a byte of them at once, from a table), and bit counting instructions
// where the processor has them.
#include "subband_symbols.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "entropy_model.h"
#include "rvl_error.h"

namespace Velzora::RVL {
namespace {

using State = SubbandSymbols::State;

struct Symbol {
    std::int32_t value;
    unsigned bits;
};

// What a symbol's code needs of the code constants.
struct SymbolCode {
    unsigned markerShift;  // a marker is 1 in the top 32 - markerShift bits
    std::uint32_t runMask; // run length bits of a marker
    std::uint32_t escapeMask;
    unsigned prefixLimit;
};

template <bool kDepth14>
constexpr SymbolCode symbolCode() {
    constexpr CodeConstants k = codeConstants(kDepth14 ? 14 : 8);
    return {32 - k.markerBits, (1u << k.runBits) - 1, (1u << k.escapeBits) - 1, k.prefixLimit};
}

[[gnu::always_inline]] inline void halve(State& s) {
    if (s.count == 4) {
        s.sum >>= 1;
    }
}

[[gnu::always_inline]] inline Symbol decodeSymbol(State& s, const SymbolCode& code, int g) {
    ArrayBitReader& reader = s.reader;
    if (s.runPos != s.runEnd) {
        ++s.runPos;
        halve(s);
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
        halve(s);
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
    halve(s);
    reader.tracker.bookkeeping();
    // m / 2 for even m, -(m + 1) / 2 for odd m, without a branch.
    const std::int32_t v = static_cast<std::int32_t>((m >> 1) ^ (0u - (m & 1u)));
    return {v, bits};
}

// The next n zeros of a run at once, as decodeSymbol gives them one by one: no bits are consumed
// before the run's last zero, so no bookkeeping step passes a word boundary (the tracker's count
// is below 32 and nothing is added to it); the cost is 1 up to the 32nd zero of the run and 0
// after it; the sum is halved at every step whose count N is 4 (N runs 1, 2, 3, 4, 3, 4, ...);
// the run's last zero consumes its code.
template <class Sym>
[[gnu::always_inline]] inline void fillRun(State& st, std::size_t n, Sym* values,
                                           std::uint8_t* costs) {
    std::fill_n(values, n, Sym{0});
    if (costs != nullptr) {
        const std::size_t ones =
            st.runPos < 32 ? std::min<std::size_t>(n, 32 - st.runPos) : std::size_t{0};
        std::fill_n(costs, ones, std::uint8_t{1});
        std::fill_n(costs + ones, n - ones, std::uint8_t{0});
    }
    std::size_t step = 0;
    for (; step < n && st.count < 3; ++step) {
        st.count = nextCount(st.count);
    }
    const std::size_t rest = n - step;
    const std::size_t halvings = st.count == 4 ? (rest + 1) / 2 : rest / 2;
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

// While A is 0 the code parameter is 0 and the codes '1' (m = 0, the value 0) and '01' (m = 1,
// the value -1) leave A at 0: a byte of the stream that starts with such codes is decoded at once.
// Entry of a byte: the number of such whole codes it starts with (bits 0 to 3), the bits they take
// (bits 4 to 7), and which of them are '01' (bit 8 + i for code i).
constexpr auto kUnaryBytes = [] {
    struct Table {
        std::uint16_t entry[256];
    } t{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned count = 0;
        unsigned bits = 0;
        unsigned ones = 0;
        while (bits < 8) {
            const bool one = (byte >> (7 - bits)) & 1u;
            if (one) {
                bits += 1;
            } else if (bits + 1 < 8 && ((byte >> (6 - bits)) & 1u)) {
                ones |= 1u << count;
                bits += 2;
            } else {
                break;
            }
            ++count;
        }
        t.entry[byte] = static_cast<std::uint16_t>(count | bits << 4 | ones << 8);
    }
    return t;
}();

// The count N after k further steps.
inline int advanceCount(int N, std::size_t k) {
    for (; k > 0 && N < 3; --k) {
        N = nextCount(N);
    }
    return k % 2 != 0 ? 7 - N : N; // 3 and 4 alternate
}

// Values 0 or -1 of eight symbols, -1 where bit i of `ones` is set.
template <class Sym>
[[gnu::always_inline]] inline void putUnaryValues(Sym* values, unsigned ones) {
#if defined(__SSE2__)
    const __m128i lanes = _mm_set_epi16(128, 64, 32, 16, 8, 4, 2, 1);
    const __m128i v = _mm_cmpeq_epi16(
        _mm_and_si128(_mm_set1_epi16(static_cast<std::int16_t>(ones)), lanes), lanes);
    if constexpr (sizeof(Sym) == 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values), v);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values), _mm_unpacklo_epi16(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + 4), _mm_unpackhi_epi16(v, v));
    }
#else
    for (int i = 0; i < 8; ++i) {
        values[i] = static_cast<Sym>(-static_cast<int>((ones >> i) & 1u));
    }
#endif
}

// The loop over n symbols. Its state is a local copy, so that each symbol's steps wait on
// registers rather than memory. Inlined into one function per instruction set.
template <bool kDepth14, bool kCosts>
[[gnu::always_inline]] inline std::size_t decodeLoop(State& state, std::size_t n, void* out,
                                                     std::uint8_t* costs, std::uint32_t* events,
                                                     int g) {
    using Sym = std::conditional_t<kDepth14, std::int32_t, std::int16_t>;
    static constexpr SymbolCode code = symbolCode<kDepth14>();
    // A code of fewer leading zeros is no run marker and no escape.
    static constexpr unsigned kCodeZeros = 31 - code.markerShift;
    Sym* values = static_cast<Sym*>(out);
    State st = state;
    ConsumeTracker& tracker = st.reader.tracker;
    std::size_t found = 0;
    for (std::size_t at = 0; at < n;) {
        if (st.runPos != st.runEnd) {
            if (tracker.sinceStep == 0 && tracker.running < 32) {
                // Within a run, past its first zero: camera images are mostly runs.
                const std::size_t length = std::min<std::size_t>(st.runEnd - st.runPos, n - at);
                fillRun(st, length, values + at, kCosts ? costs + at : nullptr);
                at += length;
                continue;
            }
        } else if (st.sum <= st.count) {
            // The code parameter is 0 while A <= N: m is the count of zeros before the first
            // one, at most 14, and A grows by m / 2. Smooth areas are mostly such codes.
            const std::size_t first = at;
            while (at < n) {
                if (st.sum == 0 && tracker.sinceStep == 0 && tracker.running < 32 && at + 8 <= n) {
                    const unsigned byte = st.reader.peek32() >> 24;
                    const unsigned entry = kUnaryBytes.entry[byte];
                    const unsigned count = entry & 15u;
                    if (count != 0) {
                        const unsigned bits = (entry >> 4) & 15u;
                        putUnaryValues(values + at, entry >> 8);
                        if constexpr (kCosts) {
                            for (unsigned i = 0; i < count; ++i) {
                                costs[at + i] =
                                    static_cast<std::uint8_t>(1 + ((entry >> (8 + i)) & 1u));
                            }
                        }
                        // The codes' bookkeeping steps: a word boundary is passed in the code
                        // that holds bit 31 - running of the byte (from 0 at the top), the code
                        // after as many as the ones before that bit end.
                        const unsigned running = tracker.running + bits;
                        if (running >= 32) {
                            const unsigned before = 31 - tracker.running;
                            events[found++] = static_cast<std::uint32_t>(
                                at +
                                static_cast<unsigned>(__builtin_popcount(byte >> (8 - before))));
                            tracker.running = running - 32;
                        } else {
                            tracker.running = running;
                        }
                        st.reader.consume(bits);
                        tracker.sinceStep = 0;
                        st.count = advanceCount(st.count, count);
                        at += count;
                        continue;
                    }
                }
                const unsigned z = static_cast<unsigned>(__builtin_clz(st.reader.peek32() | 1u));
                if (z >= kCodeZeros) {
                    break;
                }
                st.reader.consume(z + 1);
                st.sum += static_cast<std::int32_t>(z >> 1);
                halve(st);
                tracker.bookkeeping();
                events[found] = static_cast<std::uint32_t>(at);
                found += tracker.wordBoundary ? 1 : 0;
                values[at] = static_cast<Sym>((z >> 1) ^ (0u - (z & 1u)));
                if constexpr (kCosts) {
                    costs[at] = static_cast<std::uint8_t>(z + 1);
                }
                st.count = nextCount(st.count);
                ++at;
                if (st.sum > st.count) {
                    break;
                }
            }
            if (at != first) {
                st.log2Count = floorLog2(static_cast<std::uint32_t>(st.count));
                continue;
            }
        }
        const Symbol symbol = decodeSymbol(st, code, g);
        values[at] = static_cast<Sym>(symbol.value);
        if constexpr (kCosts) {
            costs[at] = static_cast<std::uint8_t>(symbol.bits);
        }
        events[found] = static_cast<std::uint32_t>(at);
        found += tracker.wordBoundary ? 1 : 0;
        // The count N follows the steps in which the component is decoded.
        st.count = nextCount(st.count);
        st.log2Count = floorLog2(static_cast<std::uint32_t>(st.count));
        ++at;
    }
    state = st;
    return found;
}

template <bool kDepth14, bool kCosts>
std::size_t decodePlain(State& state, std::size_t n, void* out, std::uint8_t* costs,
                        std::uint32_t* events, int g) {
    return decodeLoop<kDepth14, kCosts>(state, n, out, costs, events, g);
}

#if defined(__x86_64__)
// With a leading zero count of one cycle the symbol's chain of steps is much shorter.
template <bool kDepth14, bool kCosts>
__attribute__((target("lzcnt,popcnt,bmi,bmi2"))) std::size_t
decodeBitOps(State& state, std::size_t n, void* out, std::uint8_t* costs, std::uint32_t* events,
             int g) {
    return decodeLoop<kDepth14, kCosts>(state, n, out, costs, events, g);
}

// Asked of the processor itself: not every compiler names all four features.
bool hasBitOps() {
    static const bool bitOps = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
            return false;
        }
        const bool popcnt = (c >> 23) & 1u;
        if (__get_cpuid(0x80000001u, &a, &b, &c, &d) == 0) {
            return false;
        }
        const bool lzcnt = (c >> 5) & 1u;
        if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
            return false;
        }
        const bool bmi = (b >> 3) & 1u;
        const bool bmi2 = (b >> 8) & 1u;
        return popcnt && lzcnt && bmi && bmi2;
    }();
    return bitOps;
}
#endif

template <bool kDepth14, bool kCosts>
std::size_t decodeOn(State& state, std::size_t n, void* out, std::uint8_t* costs,
                     std::uint32_t* events, int g) {
#if defined(__x86_64__)
    if (hasBitOps()) {
        return decodeBitOps<kDepth14, kCosts>(state, n, out, costs, events, g);
    }
#endif
    return decodePlain<kDepth14, kCosts>(state, n, out, costs, events, g);
}

} // namespace

void SubbandSymbols::start(const std::uint32_t* words, std::size_t count) {
    state_ = State{};
    state_.reader.start(words, count);
}

std::size_t SubbandSymbols::decode(std::size_t n, bool depth14, void* values, std::uint8_t* costs,
                                   std::uint32_t* events, int g) {
    if (depth14) {
        return costs != nullptr ? decodeOn<true, true>(state_, n, values, costs, events, g)
                                : decodeOn<true, false>(state_, n, values, costs, events, g);
    }
    return costs != nullptr ? decodeOn<false, true>(state_, n, values, costs, events, g)
                            : decodeOn<false, false>(state_, n, values, costs, events, g);
}

} // namespace Velzora::RVL
