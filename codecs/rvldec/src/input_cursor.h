#pragma once
// Bounded reading from the caller's input buffer: the cursor never moves past the buffer's
// length, and the caller's mem_data is updated from it when a decode ends.
#include <cstddef>
#include <cstdint>

namespace Velzora::RVL {

class InputCursor {
public:
    // `start` is the read position, `bytesRead` how far it is from the buffer start, `length`
    // the buffer's total size counted from that start.
    InputCursor(const std::uint8_t* start, std::size_t bytesRead, std::size_t length)
        : base_(start - bytesRead), bytesRead_(bytesRead), length_(length) {}

    std::size_t bytesRead() const { return bytesRead_; }
    std::size_t length() const { return length_; }
    // Bytes left before the end of the buffer.
    std::size_t remaining() const { return bytesRead_ < length_ ? length_ - bytesRead_ : 0; }
    bool has(std::size_t n) const { return remaining() >= n; }

    // Reads without checking; callers check has() first.
    std::uint8_t u8() { return base_[bytesRead_++]; }
    std::uint16_t u16le() {
        std::uint16_t v =
            static_cast<std::uint16_t>(base_[bytesRead_] | (base_[bytesRead_ + 1] << 8));
        bytesRead_ += 2;
        return v;
    }
    std::uint32_t u32le() {
        const std::uint8_t* p = base_ + bytesRead_;
        bytesRead_ += 4;
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    std::uint32_t u32be() {
        const std::uint8_t* p = base_ + bytesRead_;
        bytesRead_ += 4;
        return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
               (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
    }
    void skip(std::size_t n) { bytesRead_ += n; }
    // The bytes at the read position; callers check has() first.
    const std::uint8_t* current() const { return base_ + bytesRead_; }

private:
    const std::uint8_t* base_;
    std::size_t bytesRead_;
    std::size_t length_;
};

} // namespace Velzora::RVL
