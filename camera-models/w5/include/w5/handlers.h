#pragma once
// The handlers of the Tesk-W5 module (handlers.def, shared.def) beside those of the Tesk-K5 module
// and the later generation's common set, all called by their tree names.
#include "k5/handlers.h"
#include "models/generation.h"

#define VZ_HANDLER_PREFIX w5
#define VZ_HANDLER_LIST "w5/handlers.def"
#include "models/declare_handlers.h"
#define VZ_HANDLER_PREFIX w5
#define VZ_HANDLER_LIST "w5/shared.def"
#include "models/declare_handlers.h"
