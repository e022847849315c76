#pragma once
// What the files of the Tesk-P6 module share: the multislope knees that follow the exposure and
// the raw register access of the window and region registers.
#include "camera/device_access.h"

#include <cstdint>

namespace p6 {

// Multislope.Cycles1 and Cycles2 for exposure `e` cycles in tap mode `m` with `slopes` slopes and
// the knee times `t1`, `t2` (per mille of the exposure).
StatusCode write_knees(int port, int32_t e, int32_t m, int32_t slopes, int32_t t1, int32_t t2);

// Little-endian registers of 1 or 2 bytes by address.
StatusCode read_u16(int port, uint32_t address, int32_t* out);
StatusCode write_u16(int port, uint32_t address, int32_t value);

} // namespace p6
