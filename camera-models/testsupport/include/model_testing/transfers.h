#pragma once
// The register transfers in the bytes a plug-in sent on the E link: a write request (0x60 | n,
// address low and high byte, n data bytes, CRC) or a read request (0xA0 | n, address); on the M
// link the same with n - 1 in the request byte and four address bytes. Greetings, pings and stray
// bytes are left out. For tests; pure functions.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace model_testing {

using Bytes = std::vector<uint8_t>;

struct Transfer {
    bool write;
    uint32_t address;
    Bytes data;   // the written bytes
    size_t count; // the bytes requested (reads) or written
    bool operator==(const Transfer& o) const {
        return write == o.write && address == o.address && data == o.data && count == o.count;
    }
};

Transfer W(uint32_t address, Bytes data);
Transfer R(uint32_t address, size_t count);

std::vector<Transfer> transfers(const Bytes& sent);
std::vector<Transfer> m_transfers(const Bytes& sent);
std::vector<Transfer> writes(const std::vector<Transfer>& all);
// The transfers at one register (a data port, say).
std::vector<Transfer> at(const std::vector<Transfer>& all, uint32_t address);

// `value` as `n` bytes, least significant first.
Bytes le(uint32_t value, int n);

} // namespace model_testing
