// The block IDs of the blocks a stream hands out, in order, and how many IDs were skipped
// between two of them: blocks the stream never handed out.
#pragma once

#include <cstdint>

namespace vazi::detail {

class BlockSequence {
public:
    // IDs skipped between the block handed out before and this one. None for the first block,
    // for a complete block behind the last one (the device's counter started again) and for an
    // incomplete block whose ID is 0 or behind the last: a block whose leader was lost may carry
    // no ID of its own, so it is taken to be the next one. For the same reason the sequence
    // begins with the first complete block: an incomplete one before it may carry an older ID.
    std::uint64_t advance(std::uint64_t id, bool complete) {
        if (last_ == 0) {
            if (complete)
                last_ = id;
            return 0;
        }
        const std::uint64_t expected = next(last_);
        if (id != 0) {
            const std::uint64_t gap = id >= expected ? id - expected : id + 0xFFFF - expected;
            if (gap < 0x8000) {
                last_ = id;
                return gap;
            }
        }
        last_ = complete && id != 0 ? id : expected;
        return 0;
    }
    void reset() { last_ = 0; }
    // Whether a block came since the start or the last reset.
    bool started() const { return last_ != 0; }

private:
    // GigE Vision block IDs are 16 bits wide and skip 0.
    static std::uint64_t next(std::uint64_t id) { return id >= 0xFFFF ? 1 : id + 1; }

    std::uint64_t last_ = 0; // 0: no block yet
};

} // namespace vazi::detail
