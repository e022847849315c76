// The store-defaults command of the models that do not wait for the camera to answer again.
#include "models/access.h"
#include "models/handlers.h"

#include <cstdint>

StatusCode models_set_savedefaults(int port, const VZValue*) {
    constexpr uint8_t kStoreDefaults = 254;
    VZ_TRY(vzWrite(port, 0x800, &kStoreDefaults, 1));
    return 0;
}
