#pragma once
// The exposure applied again: get_exptime, then set_exptime with the value read, so that every
// register that follows the exposure and the window (the family's set_exptime derives them) is
// written again and the update hold released.
#include "camera/device_access.h"

StatusCode get_exptime(int port, VZValue* value);
StatusCode set_exptime(int port, const VZValue* value);

// The read-out time in milliseconds of the families that time in milliseconds.
StatusCode calc_ro_time(int port, float* ms);

namespace models {

StatusCode reapply_exposure(int port);

// What a frame takes at the least (ms): the read-out time, with the exposure unless it is
// interleaved (calc_ro_time, get_exptime and Trigger.InterleaveAux where the tree has it).
StatusCode least_frame_ms(int port, float* ms);

} // namespace models
