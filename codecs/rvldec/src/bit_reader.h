#pragma once
// Per-subband bit reader over a queue of 32-bit words, with the bit accounting that the rate
// control follows.
#include <cstddef>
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

// The next 32 to 64 bits of the stream sit left-aligned in one 64-bit window, so that a peek is
// a shift and a consume refills at most one word. Words are pulled as the stream reaches them:
// two at the start, one more each time 32 further bits have been consumed. They come from a
// source or straight from an array of words (missing words read as 0); the decoder reads arrays,
// so that a reader can live in registers.
// kArrayOnly: the reader takes its words from an array only, so that no call to a source can
// reach it and a reader that is a local of a loop can live in registers.
template <bool kArrayOnly>
class BasicBitReader {
public:
    void start(QZTRvlBasicBarrelShifterPullInputInterfaceAbstract* source) requires(!kArrayOnly) {
        source_ = source;
        const std::uint64_t first = source_->pullWord();
        window_ = first << 32 | source_->pullWord();
        valid_ = 64;
    }
    void start(const std::uint32_t* words, std::size_t count) {
        source_ = nullptr;
        words_ = words;
        count_ = count;
        pos_ = 0;
        const std::uint64_t first = arrayWord();
        window_ = first << 32 | arrayWord();
        valid_ = 64;
    }

    // The next 32 bits of the stream.
    std::uint32_t peek32() const { return static_cast<std::uint32_t>(window_ >> 32); }

    // Consumes n bits, 1 to 32.
    void consume(unsigned n) {
        tracker.consumed(n);
        window_ <<= n;
        valid_ -= n;
        if (valid_ < 32) {
            std::uint64_t next;
            if constexpr (kArrayOnly) {
                next = arrayWord();
            } else {
                next = source_ != nullptr ? source_->pullWord() : arrayWord();
            }
            window_ |= next << (32 - valid_);
            valid_ += 32;
        }
    }

    ConsumeTracker tracker;

private:
    std::uint32_t arrayWord() { return pos_ < count_ ? words_[pos_++] : 0; }

    QZTRvlBasicBarrelShifterPullInputInterfaceAbstract* source_ = nullptr;
    const std::uint32_t* words_ = nullptr;
    std::size_t count_ = 0;
    std::size_t pos_ = 0;
    std::uint64_t window_ = 0;
    unsigned valid_ = 64; // bits of the window that hold the stream, 32 to 64
};

using BitReader = BasicBitReader<false>;
using ArrayBitReader = BasicBitReader<true>;

} // namespace Velzora::RVL
