#pragma once
// Tables the cameras keep behind a pointer register and a data port (multiple regions, LUTs,
// column correction): the table address goes to two address registers, the bytes go through the
// data port, which advances the address itself. Block transfers through the port run with the
// camera's register auto-increment (`uCAutoInc`) off, so that every byte of a block reaches the
// port; every helper switches it on again when it ends, also after a failure.
#include "camera/device_access.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace models {

struct DataPort {
    uint32_t address_low; // table address, low byte (the high byte follows at address_high)
    uint32_t address_high;
    uint32_t data; // the data port
};

// Switches auto-increment off while it lives. finish() switches it on again and returns the
// first failure (the switching off, a transfer recorded through record(), or the switching on);
// a scope left without finish() switches it on again too.
class AutoIncrementOff {
public:
    explicit AutoIncrementOff(int port);
    ~AutoIncrementOff();
    AutoIncrementOff(const AutoIncrementOff&) = delete;
    AutoIncrementOff& operator=(const AutoIncrementOff&) = delete;

    StatusCode status() const { return status_; }
    // Keeps the first failure; returns `s`.
    StatusCode record(StatusCode s);
    StatusCode finish();

private:
    int port_;
    StatusCode status_;
    bool on_ = false;
};

// The table address as one 2-byte write (auto-increment on), or as two single-byte writes, low
// then high, which reach both registers with auto-increment off.
StatusCode write_table_address(int port, const DataPort& dp, uint16_t address);
StatusCode write_table_address_bytes(int port, const DataPort& dp, uint16_t address);

// `length` bytes at the data port in one call each (auto-increment switched around them).
StatusCode read_port(int port, const DataPort& dp, uint8_t* out, int length);
StatusCode write_port(int port, const DataPort& dp, const uint8_t* bytes, int length);

// A whole table out of the camera: blocks of at most `block` bytes, each after its start
// address written as two single bytes.
StatusCode read_table(int port, const DataPort& dp, uint8_t* out, int length, int block);
// Bytes into the table from table address `address` on: the address once, then blocks of at most
// `block` bytes.
StatusCode write_table(int port, const DataPort& dp, uint16_t address, const uint8_t* bytes,
                       int length, int block);
// (address, value) pairs in their order: runs of consecutive addresses of at most `block` bytes,
// the address written (as two single bytes) before a run that does not continue the last one.
StatusCode write_table_pairs(int port, const DataPort& dp,
                             const std::vector<std::pair<uint16_t, uint8_t>>& pairs, int block);

} // namespace models
