#pragma once
// The handlers of the shared handler sets (handlers.def, earlier_generation.def,
// convolver_presets.def, store_defaults.def) and the handlers of the family module that they call.
// A family that binds one of these sets provides those: the update hold and the correction rule.
#include "camera/device_access.h"

#define VZ_HANDLER_PREFIX models
#define VZ_HANDLER_LIST "models/handlers.def"
#include "models/declare_handlers.h"
#define VZ_HANDLER_PREFIX models
#define VZ_HANDLER_LIST "models/earlier_generation.def"
#include "models/declare_handlers.h"
#define VZ_HANDLER_PREFIX models
#define VZ_HANDLER_LIST "models/convolver_presets.def"
#include "models/declare_handlers.h"
#define VZ_HANDLER_PREFIX models
#define VZ_HANDLER_LIST "models/store_defaults.def"
#include "models/declare_handlers.h"

// From the family module.
StatusCode lock_update_register(int port);
StatusCode update_register(int port);
StatusCode update_correction_widgets(int port);
