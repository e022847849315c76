#pragma once
// The decoder's model of the encoder's output buffer: it follows the bits every symbol costs and
// the packet overhead, and derives the quantisation parameter of every cell column step from it.
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codestream_parser.h"
#include "main_header.h"

namespace Velzora::RVL {

class RateControl {
public:
    // `longestChunks` is read in order, one entry per counted packet; it must outlive this object.
    RateControl(const RvlMainHeader& header, const std::vector<std::uint8_t>* longestChunks);

    // After every coefficient: its accounted bits and its subband reader's word-boundary flag.
    void account(unsigned bits, bool wordBoundary, int g) {
        fill_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(fill_) + bits);
        if (wordBoundary) {
            words_[g] += 32;
        }
    }
    // The symbols of one step at once: their accounted bits summed (wrapping in 32 bits) and, as
    // bit g, whether subband g's reader passed a word boundary.
    void accountStep(std::uint32_t bits, std::uint64_t wordBoundaries) {
        fill_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(fill_) + bits);
        // Four subbands per vector (sixteen with AVX-512) and no branch: which flags are set
        // follows the data, and a loop over the set ones mispredicts about once per subband
        // word.
#if defined(__x86_64__)
        if (wide_) {
            addWordBoundaries512(wordBoundaries);
            return;
        }
#endif
#if defined(__SSE2__)
        const __m128i lanes = _mm_set_epi32(8, 4, 2, 1);
        const __m128i word = _mm_set1_epi32(32);
        for (int first = 0; first < subbands_; first += 4) {
            const __m128i flags = _mm_set1_epi32(static_cast<int>((wordBoundaries >> first) & 15u));
            const __m128i set = _mm_cmpeq_epi32(_mm_and_si128(flags, lanes), lanes);
            auto* at = reinterpret_cast<__m128i*>(words_ + first);
            _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), _mm_and_si128(set, word)));
        }
#else
        for (int g = 0; g < subbands_; ++g) {
            words_[g] += static_cast<std::uint32_t>((wordBoundaries >> g) & 1u) << 5;
        }
#endif
    }
    // At the end of every cell column step.
    void step();

    // Without drain (R = 0) the fill plays no part in the QP: the next `steps` steps at once, as
    // accountStep and step() would run them, with qp[s] the QP of step s. `events[g]` lists in
    // order the `eventCounts[g]` steps (counted from the first of these) in which subband g's
    // reader passed a word boundary. Throws RvlError where step() would.
    void stepsWithoutDrain(std::size_t steps, const std::uint32_t* const* events,
                           const std::size_t* eventCounts, int* qp);
    // Without drain the QP of step s is the line QP of three steps before it: qp[i] receives
    // that of step first + i, for i in [0, steps), as a fresh object would give it.
    void qpsWithoutDrain(std::size_t first, std::size_t steps, int* qp) const;

    // QP of the coefficients of the current step.
    int q0() const {
        return q_[0];
    }
    std::int32_t fill() const {
        return fill_;
    }
    std::size_t listPosition() const {
        return listPos_;
    }
    std::uint32_t wordBits(int g) const {
        return words_[g];
    }

    // The QP that a fill of F gives to a line QP of Q.
    static int adjust(int Q, std::int32_t F, std::uint32_t B);

private:
    int lineQp() const;
    // A step's packet accounting, when a packet was counted in it.
    void countPacket();
    // A step's line and QP pipeline, after its packet accounting, without drain.
    void advanceWithoutDrain();
#if defined(__x86_64__)
    void addWordBoundaries512(std::uint64_t wordBoundaries);
    bool wide_ = false; // the processor runs AVX-512
#endif

    const RvlMainHeader& header_;
    const std::vector<std::uint8_t>* list_;
    std::size_t listPos_ = 0;
    std::int32_t fill_;
    std::int32_t drain_;
    std::uint32_t bufferSize_;
    int overheadBits_;
    int subbands_;
    long lineSteps_;
    long stepInLine_ = 0;
    std::size_t tableIndex_ = 0;
    int q_[4] = {};
    bool packetFlag_ = false;
    bool deferredOverhead_ = false;
    std::uint32_t words_[kMaxSubbands] = {};
};

} // namespace Velzora::RVL
