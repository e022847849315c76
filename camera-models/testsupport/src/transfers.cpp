// The sent bytes of the E and M links split into register reads and writes, and the helpers that
// pick and build the expected transfers.
#include "model_testing/transfers.h"

namespace model_testing {

// Builds expected transfers and recovers actual ones from a raw byte stream. Both parsers walk the
// stream once, taking the top three bits of a byte as the request kind and the low five as the
// length. A complete request is consumed whole, so its data bytes are not mistaken for new
// requests; otherwise the walk moves on one byte.
Transfer W(uint32_t address, Bytes data) {
    // Taken before the move, which may leave `data` empty.
    const size_t n = data.size();
    return {true, address, std::move(data), n};
}

Transfer R(uint32_t address, size_t count) {
    return {false, address, {}, count};
}

std::vector<Transfer> transfers(const Bytes& sent) {
    std::vector<Transfer> out;
    for (size_t i = 0; i < sent.size();) {
        const uint8_t b = sent[i];
        const size_t n = b & 0x1F;
        const auto address = [&] { return static_cast<uint16_t>(sent[i + 1] | sent[i + 2] << 8); };
        // The request byte, two address bytes, n data bytes and two CRC bytes must all be there:
        // 0x62 gives n = 2 and takes 7 bytes. The address is read only after this test, which
        // keeps its indexes in range.
        if ((b & 0xE0) == 0x60 && n && i + 5 + n <= sent.size()) {
            out.push_back(W(address(), Bytes(sent.begin() + static_cast<long>(i) + 3,
                                             sent.begin() + static_cast<long>(i + 3 + n))));
            i += 5 + n;
        } else if ((b & 0xE0) == 0xA0 && n && i + 3 <= sent.size()) {
            out.push_back(R(address(), n));
            i += 3;
        } else {
            ++i;
        }
    }
    return out;
}

std::vector<Transfer> m_transfers(const Bytes& sent) {
    std::vector<Transfer> out;
    for (size_t i = 0; i < sent.size();) {
        const uint8_t b = sent[i];
        // The length is stored less one, so 0x60 means 1 byte and 0x7F means 32; zero cannot
        // occur.
        const size_t n = (b & 0x1F) + 1u;
        const auto address = [&] {
            // The top byte is widened to unsigned first, as shifting it as an int could reach the
            // sign bit.
            return static_cast<uint32_t>(sent[i + 1] | sent[i + 2] << 8 | sent[i + 3] << 16 |
                                         static_cast<uint32_t>(sent[i + 4]) << 24);
        };
        // Two more address bytes than on the E link, hence 7 + n.
        if ((b & 0xE0) == 0x60 && i + 7 + n <= sent.size()) {
            out.push_back(W(address(), Bytes(sent.begin() + static_cast<long>(i) + 5,
                                             sent.begin() + static_cast<long>(i + 5 + n))));
            i += 7 + n;
        } else if ((b & 0xE0) == 0xA0 && i + 5 <= sent.size()) {
            out.push_back(R(address(), n));
            i += 5;
        } else {
            ++i;
        }
    }
    return out;
}

std::vector<Transfer> writes(const std::vector<Transfer>& all) {
    std::vector<Transfer> out;
    for (const auto& t : all)
        if (t.write)
            out.push_back(t);
    return out;
}

std::vector<Transfer> at(const std::vector<Transfer>& all, uint32_t address) {
    std::vector<Transfer> out;
    for (const auto& t : all)
        if (t.address == address)
            out.push_back(t);
    return out;
}

Bytes le(uint32_t value, int n) {
    Bytes b;
    // `n` must not exceed 4, since shifting a 32-bit value by 32 is undefined. le(0x1234, 2) gives
    // 0x34, 0x12.
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return b;
}

} // namespace model_testing
