#pragma once
// The exposure applied again: get_exptime, then set_exptime with the value read, so that every
// register that follows the exposure and the window (the family's set_exptime derives them) is
// written again and the update hold released.
#include "camera/device_access.h"

StatusCode get_exptime(int port, VZValue* value);
StatusCode set_exptime(int port, const VZValue* value);

namespace models {

StatusCode reapply_exposure(int port);

} // namespace models
