// The GigE camera library's side of the coexistence test, apart because its header declares its
// own vzGetErrorString.
#include "vzcCameraLib/vzcCameraLib.h"

uint32_t FailingGigeCall() {
    return vzGetHeartbeatRate(nullptr, nullptr);
}
