// Table transfers through a data port with the register auto-increment off.
#include "models/data_port.h"

#include "models/access.h"
#include "models/tokens.h"

#include <algorithm>

namespace models {

// A constructor cannot return a code, so a failed switch-off is kept in status_, and callers look
// at it before they transfer.
AutoIncrementOff::AutoIncrementOff(int port) : port_(port) {
    status_ = write_bool(port_, g_t_uc_auto_inc, 0);
}

// Covers a scope left without finish(); the increment is switched on again, but the result of that
// write reaches nobody.
AutoIncrementOff::~AutoIncrementOff() {
    if (!on_)
        finish();
}

// The first failure is kept and later ones do not replace it. The return value is the step's own
// code, so a caller can react to that step alone.
StatusCode AutoIncrementOff::record(StatusCode s) {
    if (s < 0 && status_ >= 0)
        status_ = s;
    return s;
}

// The flag is set before the write so that the destructor does not repeat it, even if it fails.
// The increment is switched on again after a failed transfer too, and the first failure is still
// the one returned.
StatusCode AutoIncrementOff::finish() {
    on_ = true;
    record(write_bool(port_, g_t_uc_auto_inc, 1));
    return status_ < 0 ? status_ : 0;
}

// Both bytes go out in one write that starts at the low address register, so this needs the
// register auto-increment on. Call it before an AutoIncrementOff exists; inside one, use
// write_table_address_bytes.
StatusCode write_table_address(int port, const DataPort& dp, uint16_t address) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
    return vzWrite(port, dp.address_low, bytes, 2);
}

StatusCode write_table_address_bytes(int port, const DataPort& dp, uint16_t address) {
    const uint8_t low = static_cast<uint8_t>(address), high = static_cast<uint8_t>(address >> 8);
    VZ_TRY(vzWrite(port, dp.address_low, &low, 1));
    return vzWrite(port, dp.address_high, &high, 1);
}

StatusCode read_port(int port, const DataPort& dp, uint8_t* out, int length) {
    AutoIncrementOff off(port);
    if (off.status() >= 0)
        off.record(vzRead(port, dp.data, out, length));
    return off.finish();
}

StatusCode write_port(int port, const DataPort& dp, const uint8_t* bytes, int length) {
    AutoIncrementOff off(port);
    if (off.status() >= 0)
        off.record(vzWrite(port, dp.data, bytes, length));
    return off.finish();
}

// Each block sets its own table address and then reads repeatedly from the one data register. The
// last block is shorter where needed: 2048 bytes in blocks of 30 make 68 full blocks and one of 8.
// The block size must be positive or the loop does not advance.
StatusCode read_table(int port, const DataPort& dp, uint8_t* out, int length, int block) {
    AutoIncrementOff off(port);
    for (int at = 0; at < length && off.status() >= 0; at += block) {
        const int n = std::min(block, length - at);
        if (off.record(write_table_address_bytes(port, dp, static_cast<uint16_t>(at))) >= 0)
            off.record(vzRead(port, dp.data, out + at, n));
    }
    return off.finish();
}

// The address is sent once, before the increment goes off; later blocks rely on the data port
// moving through the table by itself.
StatusCode write_table(int port, const DataPort& dp, uint16_t address, const uint8_t* bytes,
                       int length, int block) {
    VZ_TRY(write_table_address(port, dp, address));
    AutoIncrementOff off(port);
    for (int at = 0; at < length && off.status() >= 0; at += block)
        off.record(vzWrite(port, dp.data, bytes + at, std::min(block, length - at)));
    return off.finish();
}

// Pairs with consecutive addresses are joined into runs of at most `block` bytes. With a block of
// 2, addresses 5, 6, 7, 20 are sent as 5-6, 7 and 20, and the address is written only before 5 and
// 20, since 7 continues where the first run ended. Pairs go out in list order, so for a repeated
// address the later value is written last. A block below 1 would leave the loop standing still.
StatusCode write_table_pairs(int port, const DataPort& dp,
                             const std::vector<std::pair<uint16_t, uint8_t>>& pairs, int block) {
    VZ_TRY(write_table_address(port, dp, 0));
    AutoIncrementOff off(port);
    std::vector<uint8_t> run;
    // -1 matches no 16-bit address, so the first run always sends its own.
    int next = -1; // the address after the last run sent
    for (size_t i = 0; i < pairs.size() && off.status() >= 0;) {
        const uint16_t first = pairs[i].first;
        if (first != next && off.record(write_table_address_bytes(port, dp, first)) < 0)
            break;
        run.clear();
        while (i < pairs.size() && static_cast<int>(run.size()) < block &&
               static_cast<size_t>(pairs[i].first) == first + run.size())
            run.push_back(pairs[i++].second);
        off.record(vzWrite(port, dp.data, run.data(), static_cast<int>(run.size())));
        next = first + static_cast<int>(run.size());
    }
    return off.finish();
}

} // namespace models
