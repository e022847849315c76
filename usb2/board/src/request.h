#pragma once
// One driver request, its failure turned into the board-access result.
#include "usb2/board.h"

namespace usb2::detail {

constexpr uint32_t kErrorDeviceRemoved = 1617;

int32_t request(Usb2Handle handle, uint32_t code, const void* in, uint32_t in_length, void* out,
                uint32_t out_length, uint32_t* returned = nullptr);

} // namespace usb2::detail
