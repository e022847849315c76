#pragma once
// Per-subband bit reader over a queue of 32-bit words, with the bit accounting that the rate
// control follows.
#include <cstdint>

namespace Velzora::RVL {

// Where a bit reader pulls its words from.
class QZTRvlBasicBarrelShifterPullInputInterfaceAbstract {
public:
    virtual ~QZTRvlBasicBarrelShifterPullInputInterfaceAbstract() = default;
    virtual std::uint32_t pullWord() = 0;
};

// Counts consumed bits and flags each step in which a further 32 bits were passed.
struct ConsumeTracker {
    unsigned sinceStep = 0;
    unsigned running = 0;
    bool wordBoundary = false;

    void consumed(unsigned n) { sinceStep += n; }
    // Run after each coefficient of the subband.
    void bookkeeping() {
        running += sinceStep;
        if (running >= 32) {
            wordBoundary = true;
            running -= 32;
        } else {
            wordBoundary = false;
        }
        sinceStep = 0;
    }
};

class BitReader {
public:
    void start(QZTRvlBasicBarrelShifterPullInputInterfaceAbstract* source) {
        source_ = source;
        available_ = 32;
        current_ = source_->pullWord();
        next_ = source_->pullWord();
    }

    // The next 32 bits of the stream.
    std::uint32_t peek32() const {
        return available_ == 32 ? current_ : (current_ | (next_ >> available_));
    }

    // Consumes n bits, 1 to 32.
    void consume(unsigned n) {
        tracker.consumed(n);
        if (n < available_) {
            current_ <<= n;
            available_ -= n;
        } else if (n == available_) {
            current_ = next_;
            available_ = 32;
            next_ = source_->pullWord();
        } else {
            current_ = next_ << (n - available_);
            available_ = available_ + 32 - n;
            next_ = source_->pullWord();
        }
    }

    ConsumeTracker tracker;

private:
    QZTRvlBasicBarrelShifterPullInputInterfaceAbstract* source_ = nullptr;
    std::uint32_t current_ = 0;
    std::uint32_t next_ = 0;
    unsigned available_ = 32;
};

} // namespace Velzora::RVL
