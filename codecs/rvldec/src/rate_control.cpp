// The buffer model: its fill wraps like the encoder's 32-bit counter, the QP adjusted per line
// step from the fill, and headers that leave the buffer undefined refused.
#include "rate_control.h"

#include <algorithm>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "rvl_error.h"

namespace Velzora::RVL {
namespace {

// The fill is a signed 32-bit count; sums wrap as they do in 32-bit hardware.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

} // namespace

RateControl::RateControl(const RvlMainHeader& header, const std::vector<std::uint8_t>* list)
    : header_(header), list_(list), fill_(header.initialFill), drain_(header.drain),
      bufferSize_(header.bufferSize), overheadBits_(96 * header.components),
      subbands_(16 * header.components) {
    if (drain_ != 0 && bufferSize_ == 0xFFFFFFFFu) {
        fail("Error: Buffersize not specified");
    }
    if (drain_ != 0 && bufferSize_ == 0) {
        // The fill is measured in parts of the buffer: an empty buffer cannot be steered.
        fail("Error: Buffersize is 0");
    }
    const long cellColumns = header.width / 4;
    const long a = header.lineFactor;
    lineSteps_ = a >= 0 ? cellColumns * a / 4 : cellColumns / a;
    if (lineSteps_ == 0) {
        fail("Error: Rate control line length is 0");
    }
    lineSteps_ = std::labs(lineSteps_);
#if defined(__x86_64__)
    __builtin_cpu_init();
    wide_ = __builtin_cpu_supports("avx512f") != 0;
#endif
    const int q = lineQp();
    const int q0 = drain_ != 0 ? adjust(q, fill_, bufferSize_) : q;
    for (int& v : q_) {
        v = q0;
    }
}

#if defined(__x86_64__)
// Sixteen subbands a step; words_ holds kMaxSubbands entries, so the last step stays inside.
__attribute__((target("avx512f"))) void
RateControl::addWordBoundaries512(std::uint64_t boundaries) {
    const __m512i word = _mm512_set1_epi32(32);
    for (int first = 0; first < subbands_; first += 16) {
        const auto set = static_cast<__mmask16>(boundaries >> first);
        const __m512i at = _mm512_loadu_si512(words_ + first);
        _mm512_storeu_si512(words_ + first, _mm512_mask_add_epi32(at, set, at, word));
    }
}
#endif

int RateControl::lineQp() const {
    return qpTableEntry(header_, tableIndex_);
}

void RateControl::countPacket() {
    for (int g = 0; g < subbands_; ++g) {
        const std::uint32_t w = words_[g];
        words_[g] = w > 512 ? w - 512 : (w >= 32 ? w % 32 : w);
    }
}

int RateControl::adjust(int Q, std::int32_t F, std::uint32_t B) {
    int d;
    if (static_cast<std::int64_t>(F) >= static_cast<std::int64_t>(B)) {
        d = 511;
    } else {
        d = static_cast<std::uint16_t>(static_cast<std::int64_t>(F) * 512 /
                                       static_cast<std::int64_t>(B));
    }
    d = static_cast<std::int16_t>(d - 256);
    const int m = d >= 0 ? 64 - Q : Q;
    const int t1 = static_cast<std::int16_t>((d * d) >> 2);
    const int t2 = static_cast<std::int16_t>((t1 * d) >> 8);
    const int t3 = (t2 * m) >> 14;
    const int e = static_cast<std::int8_t>(Q + t3);
    if (e > 63) {
        fail("ERROR: q > 63");
    }
    return e < 0 ? 0 : e;
}

void RateControl::step() {
    // Packet accounting: a packet is counted once its longest chunk has been read.
    if (listPos_ >= list_->size()) {
        fail("Missing subband data");
    }
    const int longest = (*list_)[listPos_];
    if (words_[longest] >= 512) {
        packetFlag_ = true;
        ++listPos_;
    }
    if (packetFlag_) {
        countPacket();
    }
    // Overhead of the packet header.
    if (deferredOverhead_) {
        fill_ = wrapAdd(fill_, overheadBits_);
        deferredOverhead_ = false;
    }
    if (packetFlag_) {
        if (header_.version < 6) {
            fill_ = wrapAdd(fill_, overheadBits_);
        } else {
            deferredOverhead_ = true;
        }
        packetFlag_ = false;
    }
    // Drain.
    if (drain_ >= 1) {
        fill_ = wrapAdd(fill_, -drain_);
    } else {
        fill_ = 0;
    }
    if (fill_ < 0) {
        fill_ = 0;
    }
    // Line boundaries.
    if (++stepInLine_ >= lineSteps_) {
        stepInLine_ = 0;
        ++tableIndex_;
    }
    const int q = lineQp();
    const int qn = drain_ != 0 ? adjust(q, fill_, bufferSize_) : q;
    q_[0] = q_[1];
    q_[1] = q_[2];
    q_[2] = q_[3];
    q_[3] = qn;
}

void RateControl::advanceWithoutDrain() {
    // The overhead lands in the fill, which the missing drain then empties.
    deferredOverhead_ = false;
    fill_ = 0;
    if (++stepInLine_ >= lineSteps_) {
        stepInLine_ = 0;
        ++tableIndex_;
    }
    q_[0] = q_[1];
    q_[1] = q_[2];
    q_[2] = q_[3];
    q_[3] = lineQp();
}

void RateControl::qpsWithoutDrain(std::size_t first, std::size_t steps, int* qp) const {
    // Step t pushes the QP of line (t + 1) / S into the pipeline, which step t + 4 uses; the
    // first four use the initial QP, that of line 0.
    const auto lineSteps = static_cast<std::size_t>(lineSteps_);
    std::size_t i = 0;
    for (; i < steps && first + i < 4; ++i) {
        qp[i] = qpTableEntry(header_, 0);
    }
    if (i == steps) {
        return;
    }
    std::size_t line = (first + i - 3) / lineSteps;
    std::size_t within = (first + i - 3) % lineSteps;
    while (i < steps) {
        const std::size_t n = std::min(steps - i, lineSteps - within);
        std::fill(qp + i, qp + i + n, static_cast<int>(qpTableEntry(header_, line)));
        i += n;
        within = 0;
        ++line;
    }
}

// Between packets only the longest chunk's word count matters: the step of its packet is the one
// of the word boundary that brings it to 512 bits. Every subband's count is brought up to date
// at that step, where the packet changes them all.
void RateControl::stepsWithoutDrain(std::size_t steps, const std::uint32_t* const* events,
                                    const std::size_t* eventCounts, int* qp) {
    std::size_t counted[kMaxSubbands] = {};
    const auto countUpTo = [&](std::size_t last) {
        for (int g = 0; g < subbands_; ++g) {
            std::size_t i = counted[g];
            for (; i < eventCounts[g] && events[g][i] <= last; ++i) {
                words_[g] += 32;
            }
            counted[g] = i;
        }
    };
    std::size_t s = 0;
    while (s < steps) {
        if (listPos_ >= list_->size()) {
            fail("Missing subband data");
        }
        const int longest = (*list_)[listPos_];
        std::size_t packet = steps;
        if (words_[longest] >= 512) {
            packet = s;
        } else {
            const std::size_t needed = (512 - words_[longest] + 31) / 32;
            const std::size_t at = counted[longest] + needed - 1;
            if (at < eventCounts[longest]) {
                packet = events[longest][at];
            }
        }
        while (s < packet) {
            // Up to the line's last step the pipeline takes in one QP: the steps give what it
            // holds, then that QP.
            const std::size_t plain = std::min<std::size_t>(
                packet - s, static_cast<std::size_t>(lineSteps_ - 1 - stepInLine_));
            if (plain == 0) {
                qp[s++] = q_[0];
                advanceWithoutDrain();
                continue;
            }
            const int line = lineQp();
            const std::size_t held = std::min<std::size_t>(plain, 4);
            std::copy(q_, q_ + held, qp + s);
            std::fill(qp + s + held, qp + s + plain, line);
            int q[4];
            for (std::size_t j = 0; j < 4; ++j) {
                q[j] = plain + j < 4 ? q_[plain + j] : line;
            }
            std::copy(q, q + 4, q_);
            stepInLine_ += static_cast<long>(plain);
            deferredOverhead_ = false;
            fill_ = 0;
            s += plain;
        }
        if (s == steps) {
            break;
        }
        countUpTo(s);
        qp[s] = q_[0];
        ++listPos_;
        countPacket();
        const bool deferred = header_.version >= 6;
        advanceWithoutDrain();
        deferredOverhead_ = deferred;
        ++s;
    }
    if (steps > 0) {
        countUpTo(steps - 1);
    }
}

} // namespace Velzora::RVL
